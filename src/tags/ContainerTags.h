// What the container walks share: the collector of what a track's tags hold, kept within the
// bounds below whatever the file claims, and the walks themselves, one file each.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tags/OtherFormats.h"
#include "tags/TrackReader.h"

namespace sleevo {

// A text longer than this is cut before it is converted; nobody's artist is 64 KB long.
inline constexpr size_t kMaxTagTextBytes = size_t(64) << 10;
// Values kept of one field (a list separated by zero bytes, or repeated fields).
inline constexpr size_t kMaxTagValues = 64;
// Pictures listed; the rest are counted out in a problem.
inline constexpr size_t kMaxTagPictures = 1024;
// A picture's MIME type and description, past which the picture is not taken.
inline constexpr uint64_t kMaxPictureMimeBytes = 256;
inline constexpr uint64_t kMaxPictureDescriptionBytes = uint64_t(1) << 20;

enum class TTagField { Artist, AlbumArtist, Album };

class TTagFinds {
public:
  TTagFinds(TOtherTags& out, TTrackReader& reader, bool wantFront, bool leaveFrontInFile = false)
      : out_(out), reader_(reader), wantFront_(wantFront), leaveFrontInFile_(leaveFrontInFile) {}

  TTrackReader& Reader() { return reader_; }
  // Something refused, cut or unsound: logged, and the track was not read whole.
  void Problem(std::string what);
  // One value of a field, as the file stores it in UTF-8.
  void Value(TTagField field, std::string_view utf8);
  // One value already in the system code page (our own ID3v2 reader's).
  void SystemValue(TTagField field, std::string text);
  // Values separated by zero bytes.
  void Values(TTagField field, std::string_view utf8List);
  bool HasText() const { return !artists_.empty() || !albumArtists_.empty() || !albums_.empty(); }
  bool Has(TTagField field) const;
  // A picture whose bytes lie whole at [at, at + size) of the track; mime empty: from its bytes.
  void PictureInFile(int type, std::string mime, uint64_t at, uint64_t size, bool front);
  // A picture decoded from the tag; data is taken only when it becomes the front cover.
  void PictureDecoded(int type, std::string mime, std::string& data, bool front);
  // A picture that says nothing of its kind: the front cover when the track has none marked so.
  void PictureUntyped(std::string& data);
  // Artist, album and the front cover's bytes (when asked for) into the result.
  void Finish();

private:
  bool RoomForPicture(uint64_t size);
  template <class Self>
  static auto& ListOf(Self& self, TTagField field) {
    return field == TTagField::Artist ? self.artists_ : field == TTagField::AlbumArtist ? self.albumArtists_ : self.albums_;
  }

  TOtherTags& out_;
  TTrackReader& reader_;
  bool wantFront_, leaveFrontInFile_;
  std::vector<std::string> artists_, albumArtists_, albums_;
  bool textCut_ = false, valuesCut_ = false;
  uint64_t picturesOverCount_ = 0;
  int untypedIndex_ = -1;
  std::string untypedData_;
};

// Reads a picture structure as FLAC's PICTURE block and the Vorbis comment's
// METADATA_BLOCK_PICTURE lay it out, from whatever holds its bytes.
class TByteSource {
public:
  virtual ~TByteSource() = default;
  virtual uint64_t Size() const = 0;
  // n bytes at `at` (n small), false when they are not all there.
  virtual bool Bytes(uint64_t at, size_t n, std::string& out) = 0;
};

struct TPictureHead {
  int Type = 0;
  std::string Mime;
  uint64_t DataAt = 0;  // inside the structure
  uint64_t DataSize = 0;
};

// Empty when the structure is sound, else what is wrong with it.
std::string ReadPictureHead(TByteSource& source, TPictureHead& head);

// Base64 text decoded on demand, so that a picture's header is read without decoding its data.
class TBase64Source : public TByteSource {
public:
  explicit TBase64Source(std::string_view text);
  bool Valid() const { return valid_; }
  uint64_t Size() const override { return size_; }
  bool Bytes(uint64_t at, size_t n, std::string& out) override;

private:
  std::string_view text_;
  uint64_t size_ = 0;
  bool valid_ = false;
};

// A Vorbis comment (vendor, fields) as FLAC, Vorbis, Opus and Ogg FLAC carry it.
void ReadXiphComment(std::string_view comment, TTagFinds& finds);

// The walks. Each returns whether the file is of its format; what it finds goes to finds.
bool ReadFlacTags(TTagFinds& finds);
bool ReadOggTags(TTagFinds& finds, TOtherFormat& format);
bool ReadMp4Tags(TTagFinds& finds);
bool ReadApeTags(TTagFinds& finds);
bool ReadRiffTags(TTagFinds& finds, bool aiff);
// An ID3v2 tag at [at, at + size) of the track: artist, album and pictures, by our own reader.
void ReadEmbeddedId3v2(TTagFinds& finds, uint64_t at, uint64_t size, bool takePictures);

}  // namespace sleevo
