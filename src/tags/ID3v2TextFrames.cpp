// Frames whose content is text: single strings, lists, numbers, timestamps, user texts,
// comments and lyrics, web addresses, terms of use.
#include <cmath>
#include <cstdio>

#include "support/sysutils.h"
#include "tags/ID3v2Frames.h"

namespace sleevo {
namespace {

// Splits at every separator and keeps empty items: "a//b" gives "a", "", "b", and "a/" gives "a",
// "". An empty string gives no items at all.
std::vector<std::string> Split(const std::string& text, char sep) {
  std::vector<std::string> items;
  if (text.empty()) return items;
  size_t start = 0;
  for (;;) {
    size_t at = text.find(sep, start);
    // When no separator is left, at is npos, so the length at - start exceeds what remains and
    // substr takes the rest.
    items.push_back(text.substr(start, at - start));
    if (at == std::string::npos) break;
    start = at + 1;
  }
  return items;
}

std::string Join(const std::vector<std::string>& items, std::string_view sep) {
  std::string r;
  for (size_t i = 0; i < items.size(); ++i) {
    if (i) r += sep;
    r += items[i];
  }
  return r;
}

// Decimal digits only, fitting 32 bits; anything else gives 0.
uint32_t DecimalOrZero(const std::string& text) {
  // More than ten characters cannot fit in 32 bits. Up to ten digits accumulate in 64 bits without
  // overflow, so "4294967295" is kept and "4294967296" gives 0.
  if (text.empty() || text.size() > 10) return 0;
  uint64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return 0;
    v = v * 10 + static_cast<uint64_t>(c - '0');
  }
  return v > 0xFFFFFFFFu ? 0 : static_cast<uint32_t>(v);
}

// A three-byte language code, or empty when fewer than three bytes remain.
std::string ReadLanguage(TID3Stream& s) {
  // Nothing is consumed when fewer than three bytes remain, so the next field is read from where
  // the language would have started.
  if (s.Remaining() < 3) return {};
  return Latin1ToSystem(s.ReadBytes(3));
}

void WriteLanguage(TID3Stream& s, const std::string& language) {
  std::string latin = SystemToLatin1(language);
  // Anything that is not three bytes after conversion is written as "XXX", which
  // TID3ContentFrame::IsEmpty treats the same as no language.
  s.WriteBytes(latin.size() == 3 ? latin : std::string("XXX"));
}

}  // namespace

// ---------------------------------------------------------------- single text

void TID3TextFrame::ReadContent(TID3Stream& s) {
  TID3Encoding enc = s.ReadEncodingByte();
  Text = s.ReadText(enc);
}

void TID3TextFrame::WriteContent(TID3Stream& s) const {
  s.WriteEncodingByte();
  s.WriteText(Text, false);
}

// ---------------------------------------------------------------- lists

std::string TID3SimpleListFrame::GetText() const {
  // TLAN items are concatenated, so "eng" and "deu" give "engdeu"; other lists are joined with
  // "/".
  return Join(Items, FrameID == TID3FrameID::fiLanguage ? "" : "/");
}

void TID3SimpleListFrame::SetText(const std::string& text) {
  Items.clear();
  if (FrameID == TID3FrameID::fiLanguage) {
    // TLAN text is cut every three characters, and a short tail stays an item of its own, so
    // "engd" gives "eng" and "d".
    for (size_t i = 0; i < text.size(); i += 3) Items.push_back(text.substr(i, 3));
  } else {
    Items = Split(text, '/');
  }
}

void TID3SimpleListFrame::ReadContent(TID3Stream& s) {
  TID3Encoding enc = s.ReadEncodingByte();
  // TCON stores its items as consecutive strings, appended to Items. The loop stops when a read
  // consumes nothing, which would otherwise repeat forever.
  if (FrameID == TID3FrameID::fiContentType) {
    while (s.Remaining() > 0) {
      size_t before = s.Position();
      std::string item = s.ReadText(enc);
      if (s.Position() == before) break;
      Items.push_back(std::move(item));
    }
    return;
  }
  SetText(s.ReadText(enc));
}

void TID3SimpleListFrame::WriteContent(TID3Stream& s) const {
  s.WriteEncodingByte();
  if (FrameID == TID3FrameID::fiContentType) {
    for (const auto& item : Items) s.WriteText(item, true);
  } else {
    s.WriteText(GetText(), false);
  }
}

bool TID3SimpleListFrame::IsEmpty() const {
  // A single empty item also counts as empty, because GetText gives "". Outside TLAN, two empty
  // items join to "/" and are not empty.
  return Items.empty() || GetText().empty();
}

// ---------------------------------------------------------------- numbers

std::string TID3NumberFrame::GetText() const {
  char buf[16];
  bool year = FrameID == TID3FrameID::fiYear || FrameID == TID3FrameID::fiOrigYear;
  // Year frames are zero-padded to four digits, so 999 gives "0999"; other numbers get no padding.
  std::snprintf(buf, sizeof buf, year ? "%.4u" : "%u", static_cast<unsigned>(Value));
  return buf;
}

void TID3NumberFrame::SetText(const std::string& text) { Value = DecimalOrZero(text); }

void TID3NumberFrame::ReadContent(TID3Stream& s) {
  TID3Encoding enc = s.ReadEncodingByte();
  SetText(s.ReadText(enc));
}

void TID3NumberFrame::WriteContent(TID3Stream& s) const {
  s.WriteEncodingByte();
  s.WriteText(GetText(), false);
}

bool TID3NumberFrame::IsEmpty() const {
  bool year = FrameID == TID3FrameID::fiYear || FrameID == TID3FrameID::fiOrigYear;
  // Only the two year frames count as empty at 0; every other number frame is still written, as
  // "0".
  return year && Value == 0;
}

// ---------------------------------------------------------------- timestamps

std::string TID3TimestampFrame::GetText() const {
  int y, m, d;
  DecodeDate(DateTime, y, m, d);
  if (y > 9999) y = 9999;
  double days = std::floor(DateTime);
  // Gives seconds into the day: a fraction of 0.5 gives 43200, written as "T12:00:00". A value of
  // exactly midnight writes the date alone.
  long secs = std::lround((DateTime - days) * 86400.0);
  // Rounding a fraction just below one day can reach 86400; holding it at 86399 keeps the time at
  // 23:59:59 instead of hour 24.
  if (secs >= 86400) secs = 86399;
  char buf[48];
  if (secs == 0)
    std::snprintf(buf, sizeof buf, "%.4d-%.2d-%.2d", y, m, d);
  else
    std::snprintf(buf, sizeof buf, "%.4d-%.2d-%.2dT%.2d:%.2d:%.2d", y, m, d, int(secs / 3600),
                  int(secs / 60 % 60), int(secs % 60));
  return buf;
}

// Digit groups fill year, month, day, hour, minute and second. Parsing stops at the first
// non-digit, and any group never reached keeps its default of 1 for month and day or 0 otherwise.
// "2004-07-15T08:30" gives 2004, 7, 15, 8, 30, 0, and "2004" alone gives month 1, day 1.
void TID3TimestampFrame::SetText(const std::string& text) {
  // Positions 5, 8, 11, 14 and 17 (from 1) separate the groups, whatever character they hold.
  int groups[6] = {0, 1, 1, 0, 0, 0};
  bool seen[6] = {};
  int group = 0;
  size_t n = std::min<size_t>(text.size(), 19);
  for (size_t i = 0; i < n; ++i) {
    size_t p = i + 1;
    if (p == 5 || p == 8 || p == 11 || p == 14 || p == 17) {
      ++group;
      continue;
    }
    char c = text[i];
    if (c < '0' || c > '9') break;
    // The first digit of a group replaces its default, so a month of "07" becomes 7 rather than
    // 107.
    if (!seen[group]) groups[group] = 0;
    seen[group] = true;
    groups[group] = groups[group] * 10 + (c - '0');
  }
  DateTime = 0;
  double date;
  // An invalid date leaves DateTime at 0 and ignores any time.
  if (!EncodeDate(groups[0], groups[1], groups[2], date)) return;
  DateTime = date;
  // The time is added only when parsing passed the third separator and every field is in range; an
  // hour of 24 drops the time but keeps the date.
  if (group >= 3 && groups[3] < 24 && groups[4] < 60 && groups[5] < 60)
    DateTime += (groups[3] * 3600 + groups[4] * 60 + groups[5]) / 86400.0;
}

void TID3TimestampFrame::ReadContent(TID3Stream& s) {
  TID3Encoding enc = s.ReadEncodingByte();
  SetText(s.ReadText(enc));
}

// ---------------------------------------------------------------- role/name pairs

void TID3DoubleListFrame::ReadContent(TID3Stream& s) {
  TID3Encoding enc = s.ReadEncodingByte();
  while (s.Remaining() > 0) {
    size_t before = s.Position();
    // Each item is a pair of strings, and the loop ends when the two reads together consume
    // nothing.
    std::string role = s.ReadText(enc);
    std::string name = s.ReadText(enc);
    if (s.Position() == before) break;
    Items.push_back(role + "=" + name);
  }
}

void TID3DoubleListFrame::WriteContent(TID3Stream& s) const {
  s.WriteEncodingByte();
  for (const auto& item : Items) {
    size_t eq = item.find('=');
    // Splits at the first "=": an item without one is written whole as the role, with an empty
    // name.
    s.WriteText(item.substr(0, eq), true);
    s.WriteText(eq == std::string::npos ? std::string() : item.substr(eq + 1), true);
  }
}

// ---------------------------------------------------------------- TXXX

void TID3UserFrame::ReadContent(TID3Stream& s) {
  TID3Encoding enc = s.ReadEncodingByte();
  Description = s.ReadText(enc);
  // Both the description and the value use the one encoding byte read first.
  Value = s.ReadText(enc);
}

void TID3UserFrame::WriteContent(TID3Stream& s) const {
  s.WriteEncodingByte();
  s.WriteText(Description, true);
  s.WriteText(Value, false);
}

// ---------------------------------------------------------------- COMM, USLT

void TID3ContentFrame::ReadContent(TID3Stream& s) {
  TID3Encoding enc = s.ReadEncodingByte();
  // The three language bytes come before the description and are converted from ISO-8859-1.
  Language = ReadLanguage(s);
  Description = s.ReadText(enc);
  Text = s.ReadText(enc);
}

void TID3ContentFrame::WriteContent(TID3Stream& s) const {
  s.WriteEncodingByte();
  WriteLanguage(s, Language);
  s.WriteText(Description, true);
  s.WriteText(Text, false);
}

bool TID3ContentFrame::IsEmpty() const {
  return (Language.empty() || Language == "XXX") && Description.empty() && Text.empty();
}

std::optional<std::string> TID3ContentFrame::IdentityKey() const {
  // Keyed on language and description, so frames that differ only in their text share a key.
  return FrameKey(FrameID, {Language, Description});
}

// ---------------------------------------------------------------- web addresses

std::optional<std::string> TID3URLFrame::IdentityKey() const {
  // For commercial-info and artist pages the key includes the URL, so frames with different URLs
  // get different keys; every other URL frame keys on its frame ID alone.
  if (FrameID == TID3FrameID::fiWWWCommercialInfo || FrameID == TID3FrameID::fiWWWArtist)
    return FrameKey(FrameID, {URL});
  return FrameKey(FrameID);
}

void TID3URLUserFrame::ReadContent(TID3Stream& s) {
  TID3Encoding enc = s.ReadEncodingByte();
  Description = s.ReadText(enc);
  // The description uses the frame's encoding, but the URL is always read with ReadLatin1 as the
  // final field.
  URL = s.ReadLatin1();
}

void TID3URLUserFrame::WriteContent(TID3Stream& s) const {
  s.WriteEncodingByte();
  s.WriteText(Description, true);
  s.WriteLatin1(URL, false);
}

// ---------------------------------------------------------------- USER

void TID3TermsOfUseFrame::ReadContent(TID3Stream& s) {
  TID3Encoding enc = s.ReadEncodingByte();
  // Terms of use carry a language before the text, read and written with the same helpers as COMM
  // and USLT.
  Language = ReadLanguage(s);
  Text = s.ReadText(enc);
}

void TID3TermsOfUseFrame::WriteContent(TID3Stream& s) const {
  s.WriteEncodingByte();
  WriteLanguage(s, Language);
  s.WriteText(Text, false);
}

}  // namespace sleevo
