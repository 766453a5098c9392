// Frames that carry binary data or numbers: raw and skipped content, pictures, encapsulated
// objects, audio encryption, ownership, counters; the date arithmetic; the frame factory.
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "support/FileLayer.h"
#include "support/sysutils.h"
#include "tags/ID3v2Frames.h"

namespace sleevo {

// ---------------------------------------------------------------- dates

namespace {
// EncodeDate adds this to a day count relative to 1970-01-01 and DecodeDate subtracts it, so
// 1970-01-01 is stored as 25569 and the zero date as 0.
constexpr long kDaysBefore1970 = 25569;  // 1899-12-30 to 1970-01-01

// Returns the days from 1970-01-01 to a proleptic Gregorian date, negative before it. Years are
// counted from March so the leap day falls at the end of a year, and whole 400-year eras of 146097
// days are split off. For 1970-01-01 the era and day sums come to 719468, which the final
// subtraction turns into 0.
long DaysFromCivil(long y, long m, long d) {
  // January and February count as the last months of the previous March-based year, so y drops by
  // one for them.
  y -= m <= 2;
  // Subtracting 399 first makes the division round down for negative years.
  long era = (y >= 0 ? y : y - 399) / 400;
  long yoe = y - era * 400;
  // Gives the day of the March-based year: March 1 gives 0, and January 1 gives (153*10+2)/5 =
  // 306.
  long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

// A year is a leap year when it is divisible by 4 but not by 100, or when it is divisible by 400:
// 2000 is one, 1900 is not.
bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }
}  // namespace

bool EncodeDate(int year, int month, int day, double& result) {
  static const int kMonthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Years outside 1..9999 and months outside 1..12 are rejected before kMonthDays is indexed with
  // month - 1.
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1) return false;
  // February gains a day only in leap years, so day 29 of month 2 passes for 2000 and fails for
  // 1900.
  int maxDay = kMonthDays[month - 1] + (month == 2 && IsLeap(year) ? 1 : 0);
  if (day > maxDay) return false;
  // Year 2000, month 3, day 1 gives 11017 days from 1970; adding 25569 gives 36586.
  result = static_cast<double>(DaysFromCivil(year, month, day) + kDaysBefore1970);
  return true;
}

// Reverses EncodeDate. The time fraction is floored away, so 36586.75 gives year 2000, month 3,
// day 1; no range check or clamp is applied here, and callers clamp the year themselves.
void DecodeDate(double dateTime, int& year, int& month, int& day) {
  // z counts days from the start of the March-based eras, so 36586 becomes 730485, exactly five
  // eras of 146097 days.
  long z = static_cast<long>(std::floor(dateTime)) - kDaysBefore1970 + 719468;
  long era = (z >= 0 ? z : z - 146096) / 146097;
  long doe = z - era * 146097;
  // The three divisions remove the leap days counted so far, so each day of the era maps to its
  // March-based year 0..399.
  long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // mp is the March-based month: 0 for March through 11 for February.
  long mp = (5 * doy + 2) / 153;
  day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  // January and February belong to the civil year after the March-based one, hence the +1 when
  // month <= 2.
  year = static_cast<int>(yoe + era * 400 + (month <= 2));
}

// ---------------------------------------------------------------- binary data

void TID3BinaryFrame::SaveDataToFile(const std::string& path) const {
  // A null result from OpenFile raises EInOutError, with LastSystemError's text appended to the
  // message.
  std::FILE* f = OpenFile(path, "wb");
  if (!f) throw EInOutError("Cannot create file \"" + path + "\". " + LastSystemError());
  bool ok = std::fwrite(Data.data(), 1, Data.size(), f) == Data.size();
  // fclose is the first operand, so it runs even after a short write, and a failed close also
  // counts as a write failure.
  ok = std::fclose(f) == 0 && ok;
  if (!ok) throw EInOutError("Cannot write file \"" + path + "\". " + LastSystemError());
}

void TID3BinaryFrame::LoadDataFromFile(const std::string& path) { Data = ReadFileUpTo(path, SIZE_MAX); }

// ---------------------------------------------------------------- pictures

std::string MimeTypeForImageFormat(std::string_view format) {
  // ASCII letters are upper-cased first so that matching ignores case: "jpg" and "JPG" both give
  // "image/jpeg".
  std::string upper(format);
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  if (upper == "JPG") return "image/jpeg";
  // The link marker passes through unchanged, so IsLink stays true for a link read from a PIC
  // frame.
  if (upper == "-->") return "-->";
  // Otherwise the letters, lower-cased again, follow "image/" up to the first space or NUL: "PNG"
  // gives "image/png", and a padded "BM " gives "image/bm".
  std::string mime = "image/";
  for (char c : upper) {
    if (c == ' ' || c == '\0') break;
    mime.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c);
  }
  return mime;
}

std::string ImageFormatForMimeType(std::string_view mime) {
  // The link marker is returned as is, before any case change.
  if (mime == "-->") return "-->";
  std::string lower(mime);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  if (lower == "image/jpeg" || lower == "image/jpg") return "JPG";
  if (lower == "image/bitmap") return "BMP";
  const size_t slash = lower.find('/');
  // Otherwise this takes the first three characters after the slash, or from the start when there
  // is no slash, upper-cases them and pads them with spaces to three: "image/png" gives "PNG", and
  // "image/x" gives "X  ".
  std::string format = lower.substr(slash == std::string::npos ? 0 : slash + 1, 3);
  for (char& c : format)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  format.resize(3, ' ');
  return format;
}

// The encoding byte applies only to Description; the MIME type and the URL are read with
// ReadLatin1. An ID3v2.2 tag holds a fixed three-byte format instead, and MIMEType is derived from
// it.
void TID3PictureFrame::ReadContent(TID3Stream& s) {
  TID3Encoding enc = s.ReadEncodingByte();
  if (s.Version == TID3Version::ive2_2) {
    ImageFormat = s.ReadBytes(3);
    MIMEType = MimeTypeForImageFormat(ImageFormat);
  } else {
    MIMEType = s.ReadLatin1();
  }
  // A frame that ends after the MIME type or format keeps its current picture type, description
  // and data.
  if (s.Remaining() == 0) return;
  uint8_t type = s.ReadByte();
  // Type bytes above ptPublisherLogotype fall back to ptOther.
  PictureType = type > ptPublisherLogotype ? ptOther : static_cast<TID3PictureType>(type);
  Description = s.ReadText(enc);
  if (IsLink()) {
    URL = s.ReadLatin1();
  } else if (s.PicturesLeftInFile && s.FileOffset != TID3Stream::kNotInFile) {
    // The absolute offset is the stream's offset in the file plus the current position within the
    // frame content.
    DataInFileAt = s.FileOffset + s.Position();
    DataInFileSize = s.Remaining();
    // Seeks past the image bytes, so the stream ends at the frame end without copying them.
    s.Seek(s.FrameEnd());
  } else {
    Data = s.ReadRest();
  }
}

void TID3PictureFrame::WriteContent(TID3Stream& s) const {
  s.WriteEncodingByte();
  if (s.Version == TID3Version::ive2_2) {
    // A PIC format as read is kept only while it still maps to the current MIMEType. A "jpg" read
    // as "image/jpeg" is written back as "jpg", but once MIMEType becomes "image/png" the format
    // is rebuilt as "PNG".
    const bool asRead = ImageFormat.size() == 3 && MimeTypeForImageFormat(ImageFormat) == MIMEType;
    s.WriteBytes(asRead ? ImageFormat : ImageFormatForMimeType(MIMEType));
  } else {
    s.WriteLatin1(MIMEType, true);
  }
  s.WriteByte(PictureType);
  s.WriteText(Description, true);
  // A link writes the URL as its last field instead of the image bytes.
  if (IsLink())
    s.WriteLatin1(URL, false);
  else
    s.WriteBytes(Data);
}

bool TID3PictureFrame::IsEmpty() const {
  // The frame is empty only with no data in memory or in the file, an empty description and URL,
  // and either no MIME type or only the link marker.
  return Data.empty() && DataInFileSize == 0 && URL.empty() && Description.empty() &&
         (MIMEType.empty() || IsLink());
}

std::optional<std::string> TID3PictureFrame::IdentityKey() const {
  const std::string type(1, static_cast<char>(PictureType));
  // File icon types key on the picture type alone, so two icons of one type share a key whatever
  // their descriptions; all other types key on type and description.
  if (PictureType == ptFileIcon || PictureType == ptOtherFileIcon) return FrameKey(FrameID, {type});
  return FrameKey(FrameID, {type, Description});
}

void TID3PictureFrame::Clear() {
  // The base call clears Data; the remaining lines reset this class's fields, including the
  // in-file position and size.
  TID3BinaryFrame::Clear();
  MIMEType.clear();
  ImageFormat.clear();
  PictureType = ptOther;
  Description.clear();
  URL.clear();
  DataInFileAt = DataInFileSize = 0;
}

// ---------------------------------------------------------------- GEOB

void TID3GeneralObjFrame::ReadContent(TID3Stream& s) {
  // Only FileName and Description use the frame's text encoding; the MIME type is read as
  // ISO-8859-1, and all bytes left over become Data.
  TID3Encoding enc = s.ReadEncodingByte();
  MIMEType = s.ReadLatin1();
  FileName = s.ReadText(enc);
  Description = s.ReadText(enc);
  Data = s.ReadRest();
}

void TID3GeneralObjFrame::WriteContent(TID3Stream& s) const {
  s.WriteEncodingByte();
  s.WriteLatin1(MIMEType, true);
  s.WriteText(FileName, true);
  s.WriteText(Description, true);
  s.WriteBytes(Data);
}

bool TID3GeneralObjFrame::IsEmpty() const {
  return Data.empty() && MIMEType.empty() && FileName.empty() && Description.empty();
}

// Keyed on Description alone, so objects that differ only in file name, MIME type or data share a
// key.
std::optional<std::string> TID3GeneralObjFrame::IdentityKey() const { return FrameKey(FrameID, {Description}); }

void TID3GeneralObjFrame::Clear() {
  MIMEType.clear();
  FileName.clear();
  Description.clear();
  Data.clear();
}

// ---------------------------------------------------------------- AENC

void TID3AudioEncryptionFrame::ReadContent(TID3Stream& s) {
  // AENC content has no encoding byte; the owner ID is read with ReadLatin1.
  OwnerID = s.ReadLatin1();
  // The two big-endian 16-bit preview fields are read only when at least four bytes remain.
  // Otherwise they keep their current values, and any bytes left over go to Data.
  if (s.Remaining() >= 4) {
    PreviewStart = static_cast<uint16_t>(s.ReadBigEndian(2));
    PreviewLength = static_cast<uint16_t>(s.ReadBigEndian(2));
  }
  Data = s.ReadRest();
}

void TID3AudioEncryptionFrame::WriteContent(TID3Stream& s) const {
  s.WriteLatin1(OwnerID, true);
  // Both preview fields are always written, so content that was read without them comes back four
  // bytes longer.
  s.WriteBigEndian(PreviewStart, 2);
  s.WriteBigEndian(PreviewLength, 2);
  s.WriteBytes(Data);
}

bool TID3AudioEncryptionFrame::IsEmpty() const {
  return Data.empty() && OwnerID.empty() && PreviewStart == 0 && PreviewLength == 0;
}

std::optional<std::string> TID3AudioEncryptionFrame::IdentityKey() const { return FrameKey(FrameID, {OwnerID}); }

void TID3AudioEncryptionFrame::Clear() {
  OwnerID.clear();
  PreviewStart = PreviewLength = 0;
  Data.clear();
}

// ---------------------------------------------------------------- OWNE

void TID3OwnershipFrame::ReadContent(TID3Stream& s) {
  // The encoding byte applies only to Seller; the price is read with ReadLatin1.
  TID3Encoding enc = s.ReadEncodingByte();
  PricePaid = s.ReadLatin1();
  // Reset first, so a missing or invalid date leaves 0.
  DateOfPurch = 0;
  if (s.Remaining() >= 8) {
    size_t at = s.Position();
    // Peeks at the next eight bytes without moving the stream, to test whether they form a
    // YYYYMMDD date.
    std::string date(s.Data().substr(at, 8));
    bool digits = true;
    for (char c : date) digits = digits && c >= '0' && c <= '9';
    if (digits) {  // otherwise the characters start the seller
      // The eight digits are consumed even when EncodeDate then rejects them (for example, month
      // 13), so they never become part of Seller.
      s.Seek(at + 8);
      double d;
      if (EncodeDate(std::stoi(date.substr(0, 4)), std::stoi(date.substr(4, 2)),
                     std::stoi(date.substr(6, 2)), d))
        DateOfPurch = d;
    }
  }
  Seller = s.ReadText(enc);
}

void TID3OwnershipFrame::WriteContent(TID3Stream& s) const {
  s.WriteEncodingByte();
  s.WriteLatin1(PricePaid, true);
  int y, m, d;
  // A DateOfPurch of 0 decodes to the zero date and is written as "18991230"; the year is clamped
  // to 9999 and zero-padded to four digits.
  DecodeDate(DateOfPurch, y, m, d);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.4d%.2d%.2d", y > 9999 ? 9999 : y, m, d);
  s.WriteBytes(buf);
  s.WriteText(Seller, false);
}

// ---------------------------------------------------------------- counters

void TID3PlayCounterFrame::ReadContent(TID3Stream& s) {
  // The counter is decoded only when exactly four bytes remain; any other length gives 0 and
  // leaves those bytes unread.
  Counter = s.Remaining() == 4 ? s.ReadBigEndian(4) : 0;
}

void TID3PopularimeterFrame::ReadContent(TID3Stream& s) {
  Email = s.ReadLatin1();
  Rating = s.ReadByte();
  // As in PCNT, a counter of any length other than four bytes reads as 0.
  Counter = s.Remaining() == 4 ? s.ReadBigEndian(4) : 0;
}

void TID3PopularimeterFrame::WriteContent(TID3Stream& s) const {
  s.WriteLatin1(Email, true);
  s.WriteByte(Rating);
  // The counter is always written as four bytes, so a counter that read as 0 from another length
  // is written as four zero bytes.
  s.WriteBigEndian(Counter, 4);
}

// Keyed on the email, so frames with different addresses get different keys.
std::optional<std::string> TID3PopularimeterFrame::IdentityKey() const { return FrameKey(FrameID, {Email}); }

// ---------------------------------------------------------------- factory

std::unique_ptr<TID3Frame> CreateFrame(TID3FrameID kind) {
  using enum TID3FrameID;
  // Maps each decoded frame ID to its layout class. CD identifiers stay raw in TID3BinaryFrame,
  // and any other ID gets TID3SkipFrame, which keeps its bytes as read and has no identity key.
  switch (kind) {
    case fiPicture:
      return std::make_unique<TID3PictureFrame>(kind);
    case fiAlbum: case fiCopyright: case fiDate: case fiEncodedBy: case fiFileType: case fiTime:
    case fiContentGroup: case fiTitle: case fiSubTitle: case fiInitialKey: case fiMediaType:
    case fiMood: case fiOrigAlbum: case fiOrigFileName: case fiFileOwner: case fiBand:
    case fiConductor: case fiMixArtist: case fiPartInSet: case fiProducedNotice:
    case fiPublisher: case fiTrackNum: case fiRecordingDates: case fiNetRadioStation:
    case fiNetRadioOwner: case fiAlbumSortOrder: case fiPerformerSortOrder:
    case fiTitleSortOrder: case fiISRC: case fiEncoderSettings: case fiSetSubTitle:
      return std::make_unique<TID3TextFrame>(kind);
    case fiLeadArtist: case fiComposer: case fiContentType: case fiLyricist: case fiLanguage:
    case fiOrigLyricist: case fiOrigArtist:
      return std::make_unique<TID3SimpleListFrame>(kind);
    case fiBPM: case fiPlaylistDelay: case fiSongLen: case fiOrigYear: case fiSize: case fiYear:
      return std::make_unique<TID3NumberFrame>(kind);
    case fiEncodingTime: case fiOrigReleaseTime: case fiRecordingTime: case fiReleaseTime:
    case fiTaggingTime:
      return std::make_unique<TID3TimestampFrame>(kind);
    case fiInvolvedPeople: case fiInvolvedPeople2: case fiMusicianCreditList:
      return std::make_unique<TID3DoubleListFrame>(kind);
    case fiUserText:
      return std::make_unique<TID3UserFrame>(kind);
    case fiComment: case fiUnsyncedLyrics:
      return std::make_unique<TID3ContentFrame>(kind);
    case fiWWWCommercialInfo: case fiWWWCopyright: case fiWWWAudioFile: case fiWWWArtist:
    case fiWWWAudioSource: case fiWWWRadioPage: case fiWWWPayment: case fiWWWPublisher:
      return std::make_unique<TID3URLFrame>(kind);
    case fiWWWUser:
      return std::make_unique<TID3URLUserFrame>(kind);
    case fiGeneralObject:
      return std::make_unique<TID3GeneralObjFrame>(kind);
    case fiAudioCrypto:
      return std::make_unique<TID3AudioEncryptionFrame>(kind);
    case fiOwnership:
      return std::make_unique<TID3OwnershipFrame>(kind);
    case fiPlayCounter:
      return std::make_unique<TID3PlayCounterFrame>(kind);
    case fiPopularimeter:
      return std::make_unique<TID3PopularimeterFrame>(kind);
    case fiTermsOfUse:
      return std::make_unique<TID3TermsOfUseFrame>(kind);
    case fiCDID:
      return std::make_unique<TID3BinaryFrame>(kind);
    default:
      return std::make_unique<TID3SkipFrame>(kind);
  }
}

}  // namespace sleevo
