// One class per frame layout. Each decodes its content into the fields of the layout and encodes
// it back from them, text in the encoding the stream is set to write (ISO-8859-1 by default).
#pragma once

#include <string>
#include <vector>

#include "tags/ID3v2Base.h"

namespace sleevo {

// Raw content kept as read (MCDI); base of skip and picture frames.
class TID3BinaryFrame : public TID3Frame {
public:
  using TID3Frame::TID3Frame;
  std::string Data;
  size_t DataLength() const { return Data.size(); }
  void ReadContent(TID3Stream& s) override { Data = s.ReadRest(); }
  void WriteContent(TID3Stream& s) const override { s.WriteBytes(Data); }
  bool IsEmpty() const override { return Data.empty(); }
  void Clear() override { Data.clear(); }
  // Writes exactly the data bytes, creating or replacing the file. Throws EInOutError.
  void SaveDataToFile(const std::string& path) const;
  // Makes the whole file the frame's data. Throws EInOutError.
  void LoadDataFromFile(const std::string& path);
};

// Any frame whose layout is not decoded; written back as read.
class TID3SkipFrame : public TID3BinaryFrame {
public:
  using TID3BinaryFrame::TID3BinaryFrame;
  std::optional<std::string> IdentityKey() const override { return std::nullopt; }
};

// APIC, and PIC in ID3v2.2 tags, which names the image by a three-character format ("JPG")
// instead of a MIME type.
class TID3PictureFrame : public TID3BinaryFrame {
public:
  using TID3BinaryFrame::TID3BinaryFrame;
  std::string MIMEType;
  std::string ImageFormat;  // the PIC format as read, written back while MIMEType stays its type
  TID3PictureType PictureType = ptOther;
  std::string Description;
  std::string URL;
  // Read by a tag that leaves pictures in the file: where the bytes that Data would hold are
  // there (DataInFileSize 0: in Data as usual).
  uint64_t DataInFileAt = 0;
  uint64_t DataInFileSize = 0;
  bool IsLink() const { return MIMEType == "-->"; }
  void ReadContent(TID3Stream& s) override;
  void WriteContent(TID3Stream& s) const override;
  bool IsEmpty() const override;
  std::optional<std::string> IdentityKey() const override;
  void Clear() override;
};

// The MIME type of a PIC image format, and the format written for a MIME type.
std::string MimeTypeForImageFormat(std::string_view format);
std::string ImageFormatForMimeType(std::string_view mime);

class TID3CustomTextFrame : public TID3Frame {
public:
  using TID3Frame::TID3Frame;
  virtual std::string GetText() const = 0;
  virtual void SetText(const std::string& text) = 0;
};

// Single-string text frames (TALB, TIT2, ...).
class TID3TextFrame : public TID3CustomTextFrame {
public:
  using TID3CustomTextFrame::TID3CustomTextFrame;
  std::string Text;
  std::string GetText() const override { return Text; }
  void SetText(const std::string& text) override { Text = text; }
  void ReadContent(TID3Stream& s) override;
  void WriteContent(TID3Stream& s) const override;
  bool IsEmpty() const override { return Text.empty(); }
  void Clear() override { Text.clear(); }
};

// List-valued text frames: "/"-separated items; TLAN in three-letter items; TCON as a series of
// strings.
class TID3SimpleListFrame : public TID3CustomTextFrame {
public:
  using TID3CustomTextFrame::TID3CustomTextFrame;
  std::vector<std::string> Items;
  std::string GetText() const override;
  void SetText(const std::string& text) override;
  void ReadContent(TID3Stream& s) override;
  void WriteContent(TID3Stream& s) const override;
  bool IsEmpty() const override;
  void Clear() override { Items.clear(); }
};

// Numeric text frames (TBPM, TLEN, TYER, ...).
class TID3NumberFrame : public TID3CustomTextFrame {
public:
  using TID3CustomTextFrame::TID3CustomTextFrame;
  uint32_t Value = 0;
  std::string GetText() const override;
  void SetText(const std::string& text) override;
  void ReadContent(TID3Stream& s) override;
  void WriteContent(TID3Stream& s) const override;
  bool IsEmpty() const override;
  void Clear() override { Value = 0; }
};

// Timestamp frames (TDRC, ...), held as days since 1899-12-30 with the time as fraction.
class TID3TimestampFrame : public TID3CustomTextFrame {
public:
  using TID3CustomTextFrame::TID3CustomTextFrame;
  double DateTime = 0;
  std::string GetText() const override;
  void SetText(const std::string& text) override;
  void ReadContent(TID3Stream& s) override;
  void WriteContent(TID3Stream& s) const override {
    s.WriteEncodingByte();
    s.WriteText(GetText(), false);
  }
  bool IsEmpty() const override { return false; }
  void Clear() override { DateTime = 0; }
};

// IPLS, TIPL, TMCL: pairs of strings held as items "role=name".
class TID3DoubleListFrame : public TID3Frame {
public:
  using TID3Frame::TID3Frame;
  std::vector<std::string> Items;
  void ReadContent(TID3Stream& s) override;
  void WriteContent(TID3Stream& s) const override;
  bool IsEmpty() const override { return Items.empty() || (Items.size() == 1 && Items[0].empty()); }
  void Clear() override { Items.clear(); }
};

// TXXX
class TID3UserFrame : public TID3Frame {
public:
  using TID3Frame::TID3Frame;
  std::string Description;
  std::string Value;
  void ReadContent(TID3Stream& s) override;
  void WriteContent(TID3Stream& s) const override;
  bool IsEmpty() const override { return Description.empty() && Value.empty(); }
  std::optional<std::string> IdentityKey() const override { return std::nullopt; }
  void Clear() override { Description.clear(); Value.clear(); }
};

// COMM, USLT
class TID3ContentFrame : public TID3Frame {
public:
  using TID3Frame::TID3Frame;
  std::string Language;
  std::string Description;
  std::string Text;
  void ReadContent(TID3Stream& s) override;
  void WriteContent(TID3Stream& s) const override;
  bool IsEmpty() const override;
  std::optional<std::string> IdentityKey() const override;
  void Clear() override { Language.clear(); Description.clear(); Text.clear(); }
};

// WCOM, WOAF, ...: an address only.
class TID3URLFrame : public TID3Frame {
public:
  using TID3Frame::TID3Frame;
  std::string URL;
  void ReadContent(TID3Stream& s) override { URL = s.ReadLatin1(); }
  void WriteContent(TID3Stream& s) const override { s.WriteLatin1(URL, false); }
  bool IsEmpty() const override { return URL.empty(); }
  std::optional<std::string> IdentityKey() const override;
  void Clear() override { URL.clear(); }
};

// WXXX
class TID3URLUserFrame : public TID3Frame {
public:
  using TID3Frame::TID3Frame;
  std::string Description;
  std::string URL;
  void ReadContent(TID3Stream& s) override;
  void WriteContent(TID3Stream& s) const override;
  bool IsEmpty() const override { return Description.empty() && URL.empty(); }
  std::optional<std::string> IdentityKey() const override { return std::nullopt; }
  void Clear() override { Description.clear(); URL.clear(); }
};

// GEOB
class TID3GeneralObjFrame : public TID3Frame {
public:
  using TID3Frame::TID3Frame;
  std::string MIMEType;
  std::string FileName;
  std::string Description;
  std::string Data;
  void ReadContent(TID3Stream& s) override;
  void WriteContent(TID3Stream& s) const override;
  bool IsEmpty() const override;
  std::optional<std::string> IdentityKey() const override;
  void Clear() override;
};

// AENC
class TID3AudioEncryptionFrame : public TID3Frame {
public:
  using TID3Frame::TID3Frame;
  std::string OwnerID;
  uint16_t PreviewStart = 0;
  uint16_t PreviewLength = 0;
  std::string Data;
  void ReadContent(TID3Stream& s) override;
  void WriteContent(TID3Stream& s) const override;
  bool IsEmpty() const override;
  std::optional<std::string> IdentityKey() const override;
  void Clear() override;
};

// OWNE
class TID3OwnershipFrame : public TID3Frame {
public:
  using TID3Frame::TID3Frame;
  std::string PricePaid;
  double DateOfPurch = 0;
  std::string Seller;
  void ReadContent(TID3Stream& s) override;
  void WriteContent(TID3Stream& s) const override;
  bool IsEmpty() const override { return PricePaid.empty() && Seller.empty() && DateOfPurch == 0; }
  void Clear() override { PricePaid.clear(); DateOfPurch = 0; Seller.clear(); }
};

// PCNT
class TID3PlayCounterFrame : public TID3Frame {
public:
  using TID3Frame::TID3Frame;
  uint32_t Counter = 0;
  void ReadContent(TID3Stream& s) override;
  void WriteContent(TID3Stream& s) const override { s.WriteBigEndian(Counter, 4); }
  bool IsEmpty() const override { return false; }
  void Clear() override { Counter = 0; }
};

// POPM
class TID3PopularimeterFrame : public TID3Frame {
public:
  using TID3Frame::TID3Frame;
  std::string Email;
  uint8_t Rating = 0;
  uint32_t Counter = 0;
  void ReadContent(TID3Stream& s) override;
  void WriteContent(TID3Stream& s) const override;
  bool IsEmpty() const override { return Rating == 0 && Counter == 0 && Email.empty(); }
  std::optional<std::string> IdentityKey() const override;
  void Clear() override { Email.clear(); Rating = 0; Counter = 0; }
};

// USER
class TID3TermsOfUseFrame : public TID3Frame {
public:
  using TID3Frame::TID3Frame;
  std::string Language;
  std::string Text;
  void ReadContent(TID3Stream& s) override;
  void WriteContent(TID3Stream& s) const override;
  bool IsEmpty() const override { return Text.empty() && Language.empty(); }
  void Clear() override { Language.clear(); Text.clear(); }
};

// Day counts from 1899-12-30 (the zero date); false for an invalid calendar date.
bool EncodeDate(int year, int month, int day, double& result);
void DecodeDate(double dateTime, int& year, int& month, int& day);

}  // namespace sleevo
