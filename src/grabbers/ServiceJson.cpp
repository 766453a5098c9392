/*
 * Reads the JSON answers of the MusicBrainz search, the Cover Art Archive listing, iTunes and
 * Deezer as SAX events rather than as a tree. Run first scans the body with ShapeIsBounded, then
 * drives nlohmann's sax_parse with one PathSax subclass. PathSax keeps a stack of the open objects
 * and arrays, each with its last key. Each subclass matches that path with At and copies the
 * fields it wants into a record, which it starts in Opened and keeps or drops in Closing. A
 * refused shape or a failed parse leaves Run as an EGrabberError.
 */
#include "grabbers/ServiceJson.h"

#include <cstdint>
#include <initializer_list>
#include <nlohmann/json.hpp>

#include "grabbers/DownloadCoverInterface.h"

namespace {

using json = nlohmann::json;

// Real answers nest five levels deep; the bound keeps the path small whatever the body.
constexpr size_t kMaxDepth = 32;
// The longest text or number of a real answer is a few hundred bytes. The JSON reader gathers a
// token whole (twice over, for its messages) before it hands it on, so a longer one is refused
// before reading.
constexpr size_t kMaxToken = 64 * 1024;

// One pass over the body: false when a token is longer than kMaxToken or the nesting deeper
// than kMaxDepth.
bool ShapeIsBounded(std::string_view body) {
  // run counts the bytes of the current token, either a string's characters (escapes included) or
  // a bare number or literal; structural characters and whitespace end it.
  size_t depth = 0, run = 0;
  bool inString = false, escaped = false;
  for (const char c : body) {
    // Inside a string, braces, commas and spaces are plain text, so only the escape flag and the
    // closing quote change state; a backslash makes the next character inert, so \" does not end
    // the string.
    if (inString) {
      if (escaped)
        escaped = false;
      else if (c == '\\')
        escaped = true;
      else if (c == '"')
        inString = false;
      if (++run > kMaxToken) return false;
      continue;
    }
    switch (c) {
      case '"':
        inString = true;
        run = 0;
        break;
      case '{':
      case '[':
        // Counts open containers; in a body of 33 nested "[", the 33rd fails, which matches the
        // cap in PathSax::Open.
        if (++depth > kMaxDepth) return false;
        run = 0;
        break;
      case '}':
      case ']':
        // The guard stops a stray closer in invalid input from wrapping the unsigned counter; the
        // parser rejects such input afterwards.
        if (depth > 0) --depth;
        run = 0;
        break;
      case ',':
      case ':':
      case ' ':
      case '\t':
      case '\n':
      case '\r':
        run = 0;
        break;
      default:
        // Any other character outside a string counts toward a number or literal token, so a run
        // of 70000 digits fails here.
        if (++run > kMaxToken) return false;
    }
  }
  return true;
}

// Follows where in the document an event happens: one level per open object or array, with the
// last key of each object. Subclasses look at the path and keep what they need.
class PathSax : public nlohmann::json_sax<json> {
public:
  // Every scalar goes through Value: null and false give no text, number 0 and a false flag; only
  // true sets the flag.
  bool null() override { return Value(nullptr, 0, false); }
  bool boolean(bool val) override { return Value(nullptr, 0, val); }
  bool number_integer(number_integer_t val) override { return Value(nullptr, int64_t(val), false); }
  bool number_unsigned(number_unsigned_t val) override {
    // Unsigned values above INT64_MAX are clamped, so Value's signed number never wraps negative.
    return Value(nullptr, val > uint64_t(INT64_MAX) ? INT64_MAX : int64_t(val), false);
  }
  // Floats reach Value as number 0, so a fractional score counts as 0.
  bool number_float(number_float_t, const string_t&) override { return Value(nullptr, 0, false); }
  bool string(string_t& val) override { return Value(&val, 0, false); }
  bool binary(binary_t&) override { return true; }
  bool start_object(std::size_t) override { return Open(true); }
  bool key(string_t& val) override {
    // Records the key on the innermost level, where it stays until the next key; the value that
    // follows, and any container opened under it, see it.
    levels_.back().key = val;
    return true;
  }
  bool end_object() override { return Close(); }
  bool start_array(std::size_t) override { return Open(false); }
  bool end_array() override { return Close(); }
  // Returning false stops parsing, and sax_parse then reports failure.
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

protected:
  struct Level {
    bool object;
    std::string key;
  };

  // A scalar at the current path: text for strings (else null), number for integers, flag for
  // true. Returns false to stop the parse.
  virtual bool Value(std::string* text, int64_t number, bool flag) = 0;
  // Opened runs after the new level is pushed and Closing runs before it is popped, so At in
  // either hook matches the container itself.
  virtual void Opened() {}
  virtual void Closing() {}

  // True when the path from the root is exactly: object with key k0, then ..., as given by the
  // pattern ("{key" for an object whose current key is key, "[" for an array, "{" for an object
  // at any key).
  bool At(std::initializer_list<std::string_view> pattern) const {
    // The lengths must be equal, so a pattern never matches a deeper or shallower path.
    if (levels_.size() != pattern.size()) return false;
    size_t i = 0;
    for (std::string_view p : pattern) {
      const Level& l = levels_[i++];
      if (p == "[") {
        if (l.object) return false;
      } else {
        if (!l.object) return false;
        // A bare "{" skips the key test. At the path release-groups, [, object with current key
        // "score", the pattern {"{release-groups", "[", "{"} matches.
        if (p.size() > 1 && l.key != p.substr(1)) return false;
      }
    }
    return true;
  }
  const std::string& Key() const { return levels_.back().key; }
  size_t Depth() const { return levels_.size(); }

private:
  bool Open(bool object) {
    // Refuses a level past kMaxDepth, which ends the parse even without ShapeIsBounded.
    if (levels_.size() >= kMaxDepth) return false;
    levels_.push_back(Level{object, std::string()});
    Opened();
    return true;
  }
  bool Close() {
    Closing();
    levels_.pop_back();
    return true;
  }

  std::vector<Level> levels_;
};

class SearchSax : public PathSax {
public:
  std::vector<TReleaseGroup> groups;

protected:
  bool Value(std::string* text, int64_t number, bool) override {
    // Scalars directly inside one release-group object.
    if (At({"{release-groups", "[", "{"})) {
      const std::string& k = Key();
      if (k == "score") {
        // A score sent as text is read only when it has 1 to 3 digits, else it is -1. With the
        // range check, "85" gives 85, while 150, "abc", null and booleans (number 0) give 0.
        if (text) number = ParseScore(*text);
        current_.Score = number >= 0 && number <= 100 ? int(number) : 0;
      } else if (text && k == "id") {
        current_.Id = std::move(*text);
      } else if (text && k == "title") {
        current_.Title = std::move(*text);
      } else if (text && k == "primary-type") {
        current_.PrimaryType = std::move(*text);
      }
    } else if (text && At({"{release-groups", "[", "{secondary-types", "["})) {
      if (*text == "Compilation") current_.Compilation = true;
    } else if (text && At({"{release-groups", "[", "{artist-credit", "[", "{"})) {
      if (Key() == "name")
        name_ = std::move(*text);
      else if (Key() == "joinphrase")
        join_ = std::move(*text);
    }
    return true;
  }
  void Opened() override {
    // Each new group object starts from an empty record, so no field of the previous group carries
    // over.
    if (At({"{release-groups", "[", "{"})) current_ = TReleaseGroup();
    if (At({"{release-groups", "[", "{artist-credit", "[", "{"})) {
      // Cleared for each credit entry, so an entry without a joinphrase adds none from the entry
      // before it.
      name_.clear();
      join_.clear();
    }
  }
  void Closing() override {
    if (At({"{release-groups", "[", "{"})) {
      // Checked at close, when every field is in: a group with no valid identifier or title, or
      // one past the cap, is dropped while parsing goes on. The move leaves current_ to be reset
      // by the next Opened.
      if (groups.size() < kMaxReleaseGroups && IsMbid(current_.Id) && !current_.Title.empty())
        groups.push_back(std::move(current_));
    } else if (At({"{release-groups", "[", "{artist-credit", "[", "{"})) {
      // Credits are appended in order with their join phrases, so {"name":"A","joinphrase":" &
      // "},{"name":"B"} gives "A & B".
      current_.Artist += name_;
      current_.Artist += join_;
    }
  }

private:
  static int64_t ParseScore(const std::string& text) {
    // At most three digits, so stoi can neither overflow nor throw here.
    if (text.empty() || text.size() > 3 || text.find_first_not_of("0123456789") != std::string::npos) return -1;
    return std::stoi(text);
  }

  TReleaseGroup current_;
  std::string name_, join_;
};

class ListingSax : public PathSax {
public:
  TCoverListing listing;

protected:
  bool Value(std::string* text, int64_t, bool flag) override {
    // Only the top-level "release" string.
    if (text && At({"{release"})) {
      // "https://musicbrainz.org/release/<id>": the identifier is the last part.
      const std::string& address = *text;
      // rfind takes the last "/release/"; 9 is its length, so what follows it is the candidate
      // identifier, kept only when IsMbid accepts it.
      const size_t at = address.rfind("/release/");
      const std::string id = at == std::string::npos ? std::string() : address.substr(at + 9);
      listing.ReleaseId = IsMbid(id) ? id : std::string();
    } else if (flag && At({"{images", "[", "{"})) {
      if (Key() == "front") listing.HasFront = true;
      if (Key() == "back") listing.HasBack = true;
    }
    return true;
  }
};

// The service's reason for an error answer, cut to a log line's worth.
std::string Reason(std::string text) {
  constexpr size_t kMaxReason = 200;
  // Cut to the first 200 bytes.
  if (text.size() > kMaxReason) text.resize(kMaxReason);
  return text;
}

// {"resultCount":n,"results":[{"wrapperType":"collection","collectionType":"Album","artistName":..,
// "collectionName":..,"artworkUrl100":..}, ...]}; an error answer is {"errorMessage":..}.
class ITunesSax : public PathSax {
public:
  TServiceAnswer answer;

protected:
  bool Value(std::string* text, int64_t, bool) override {
    // Only string values are read from iTunes answers.
    if (!text) return true;
    if (At({"{results", "[", "{"})) {
      const std::string& k = Key();
      // Fields of one result object; a result counts as a collection unless its wrapperType is
      // something other than "collection".
      if (k == "artistName") current_.Artist = std::move(*text);
      else if (k == "collectionName") current_.Title = std::move(*text);
      else if (k == "collectionType") current_.Type = std::move(*text);
      else if (k == "artworkUrl100") current_.Picture = std::move(*text);
      else if (k == "wrapperType") collection_ = *text == "collection";
    } else if (At({"{errorMessage"})) {
      answer.Error = Reason(std::move(*text));
    }
    return true;
  }
  void Opened() override {
    if (At({"{results", "[", "{"})) {
      current_ = TServiceAlbum();
      // Starts as true, so a result without a wrapperType is kept.
      collection_ = true;
    }
  }
  void Closing() override {
    // A result is kept only when it is a collection with a title and a picture, and only while
    // under the cap.
    if (At({"{results", "[", "{"}) && collection_ && answer.Albums.size() < kMaxServiceAlbums &&
        !current_.Title.empty() && !current_.Picture.empty())
      answer.Albums.push_back(std::move(current_));
  }

private:
  TServiceAlbum current_;
  bool collection_ = true;
};

// {"data":[{"title":..,"cover_big":..,"cover_xl":..,"record_type":"album","artist":{"name":..}},
// ...],"total":n}; an error answer is {"error":{"type":..,"message":..,"code":n}}.
class DeezerSax : public PathSax {
public:
  TServiceAnswer answer;

protected:
  bool Value(std::string* text, int64_t number, bool) override {
    if (At({"{data", "[", "{"})) {
      // Numbers, flags and nulls inside a data entry are ignored.
      if (!text) return true;
      const std::string& k = Key();
      if (k == "title") current_.Title = std::move(*text);
      else if (k == "record_type") current_.Type = std::move(*text);
      else if (k == "cover_xl") current_.Picture = std::move(*text);
      else if (k == "cover_big") current_.SmallPicture = std::move(*text);
    } else if (text && At({"{data", "[", "{artist", "{"}) && Key() == "name") {
      // The artist's name sits one object deeper, under the entry's "artist" key.
      current_.Artist = std::move(*text);
    } else if (At({"{error", "{"})) {
      if (text && Key() == "message") message_ = std::move(*text);
      else if (!text && Key() == "code") code_ = std::to_string(number);
      else if (text && Key() == "type") type_ = std::move(*text);
      // Rebuilt after every error field, so their order in the body does not matter; type "T",
      // message "m" and code 9 give "T: m (code 9)".
      answer.Error = Reason(type_ + (type_.empty() ? "" : ": ") + message_ + (code_.empty() ? "" : " (code " + code_ + ")"));
    }
    return true;
  }
  void Opened() override {
    if (At({"{data", "[", "{"})) current_ = TServiceAlbum();
  }
  void Closing() override {
    // An entry needs a title and either picture; ListCovers chooses which picture to use.
    if (At({"{data", "[", "{"}) && answer.Albums.size() < kMaxServiceAlbums && !current_.Title.empty() &&
        (!current_.Picture.empty() || !current_.SmallPicture.empty()))
      answer.Albums.push_back(std::move(current_));
  }

private:
  TServiceAlbum current_;
  std::string type_, message_, code_;
};

template <class Sax>
void Run(std::string_view body, Sax& sax, const char* what) {
  // The cheap scan runs first, so an oversized token never reaches the parser's buffers.
  if (!ShapeIsBounded(body)) throw EGrabberError(std::string(what) + " holds a text too long or nests too deep");
  bool ok = false;
  try {
    // The last argument asks for strict parsing, so text after the document also fails.
    ok = json::sax_parse(body.begin(), body.end(), &sax, nlohmann::detail::input_format_t::json, true);
  } catch (const json::exception&) {
    // A thrown parse exception and a false return end in the same EGrabberError.
    ok = false;
  }
  if (!ok) throw EGrabberError(std::string(what) + " is not valid JSON");
}

}  // namespace

std::vector<TReleaseGroup> ParseReleaseGroupSearch(std::string_view body) {
  SearchSax sax;
  Run(body, sax, "TCoverArtArchiveGrabber: the search answer");
  // Moves the collected vector out instead of copying up to kMaxReleaseGroups records.
  return std::move(sax.groups);
}

TCoverListing ParseCoverListing(std::string_view body) {
  ListingSax sax;
  Run(body, sax, "TCoverArtArchiveGrabber: the cover listing");
  return sax.listing;
}

TServiceAnswer ParseITunesSearch(std::string_view body) {
  ITunesSax sax;
  Run(body, sax, "TITunesGrabber: the search answer");
  return std::move(sax.answer);
}

TServiceAnswer ParseDeezerSearch(std::string_view body) {
  DeezerSax sax;
  Run(body, sax, "TDeezerGrabber: the search answer");
  return std::move(sax.answer);
}

bool IsMbid(std::string_view text) {
  // Checks the 8-4-4-4-12 layout: dashes at 8, 13, 18 and 23, and hexadecimal digits of either
  // case everywhere else.
  if (text.size() != 36) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (c != '-') return false;
    } else if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) {
      return false;
    }
  }
  return true;
}
