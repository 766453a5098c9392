// The checks a rewrite runs over the frames it adds: contents corrected in place, and a new frame
// that duplicates an earlier one destroyed.
#include <cstdint>
#include <unordered_set>

#include "support/sysutils.h"
#include "tags/ID3v2Frames.h"
#include "tags/ID3v2Writer.h"

namespace sleevo {
namespace {

bool IsDigits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// A non-negative integer as a plain run of decimal digits that fits a signed 32-bit value.
bool IsCount(std::string_view s) {
  if (!IsDigits(s) || s.size() > 10) return false;
  return std::stoll(std::string(s)) <= INT32_MAX;
}

bool InRange(std::string_view two, int lo, int hi) {
  if (!IsDigits(two)) return false;
  const int v = (two[0] - '0') * 10 + (two[1] - '0');
  return v >= lo && v <= hi;
}

std::string CheckedTime(const std::string& v) {
  if (v.size() == 4 && InRange(v.substr(0, 2), 0, 23) && InRange(v.substr(2, 2), 0, 59)) return v;
  return "0000";
}

std::string CheckedDate(const std::string& v) {
  if (v.size() == 4 && InRange(v.substr(0, 2), 1, 31) && InRange(v.substr(2, 2), 1, 12)) return v;
  return "0101";
}

// TRCK and TPOS: "n" or "n/m"; anything else is emptied.
std::string CheckedPosition(const std::string& v) {
  if (v.empty()) return v;
  const size_t slash = v.find('/', 1);
  if (slash == std::string::npos) return IsCount(v) ? v : std::string();
  return IsCount(std::string_view(v).substr(0, slash)) && IsCount(std::string_view(v).substr(slash + 1))
             ? v
             : std::string();
}

std::string Lowered(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return s;
}

// COMM, USLT, USER: a valid code in small letters, anything else "XXX".
std::string CheckedLanguage(const std::string& code) {
  return IsLanguageCode(code) ? Lowered(code) : std::string("XXX");
}

std::string CutToCharacters(const std::string& text, size_t count) {
  std::u16string wide = SystemToWide(text);
  if (wide.size() <= count) return text;
  size_t cut = count;
  if (cut > 0 && wide[cut - 1] >= 0xD800 && wide[cut - 1] <= 0xDBFF) --cut;  // keep pairs whole
  return WideToSystem(std::u16string_view(wide).substr(0, cut));
}

void Correct(TID3Frame& frame) {
  using enum TID3FrameID;
  if (auto* p = dynamic_cast<TID3PictureFrame*>(&frame)) {
    p->Description = CutToCharacters(p->Description, 64);
  } else if (auto* t = dynamic_cast<TID3TextFrame*>(&frame)) {
    if (frame.FrameID == fiTime) t->Text = CheckedTime(t->Text);
    else if (frame.FrameID == fiDate) t->Text = CheckedDate(t->Text);
    else if (frame.FrameID == fiTrackNum || frame.FrameID == fiPartInSet) t->Text = CheckedPosition(t->Text);
  } else if (auto* l = dynamic_cast<TID3SimpleListFrame*>(&frame)) {
    if (frame.FrameID == fiLanguage) {
      for (auto& item : l->Items)
        if (item != "XXX") item = IsLanguageCode(item) ? Lowered(item) : std::string("XXX");
    } else if (frame.FrameID != fiContentType) {
      for (auto& item : l->Items) std::erase(item, '/');
    }
  } else if (auto* c = dynamic_cast<TID3ContentFrame*>(&frame)) {
    c->Language = CheckedLanguage(c->Language);
  } else if (auto* u = dynamic_cast<TID3TermsOfUseFrame*>(&frame)) {
    u->Language = CheckedLanguage(u->Language);
  } else if (auto* n = dynamic_cast<TID3NumberFrame*>(&frame)) {
    if ((frame.FrameID == fiYear || frame.FrameID == fiOrigYear) && n->Value >= 10000) n->Value = 0;
  }
}

}  // namespace

void TID3Controller::ValidateFrames() {
  // The checks apply to the frames made in memory; those read from the tag are written back as
  // they were, duplicates and all. A new frame that duplicates an earlier one is destroyed.
  for (auto& f : frames_)
    if (!f->FromTag) Correct(*f);
  std::unordered_set<std::string> seen;
  std::erase_if(frames_, [&](const auto& f) {
    auto key = f->IdentityKey();
    if (!key) return false;
    return !seen.insert(std::move(*key)).second && !f->FromTag;
  });
}

}  // namespace sleevo
