#include "grabbers/AlbumMatch.h"

#include <algorithm>
#include <array>

namespace {

// Latin-1 Supplement and Latin Extended-A letters (U+00C0..U+017F) by their base letters, lower
// case; "" for the few that are not letters. Two-letter bases stand for ligatures.
const char* const kLatinBase[] = {
    // U+00C0
    "a", "a", "a", "a", "a", "a", "ae", "c", "e", "e", "e", "e", "i", "i", "i", "i",
    "d", "n", "o", "o", "o", "o", "o", "", "o", "u", "u", "u", "u", "y", "th", "ss",
    // U+00E0
    "a", "a", "a", "a", "a", "a", "ae", "c", "e", "e", "e", "e", "i", "i", "i", "i",
    "d", "n", "o", "o", "o", "o", "o", "", "o", "u", "u", "u", "u", "y", "th", "y",
    // U+0100
    "a", "a", "a", "a", "a", "a", "c", "c", "c", "c", "c", "c", "c", "c", "d", "d",
    "d", "d", "e", "e", "e", "e", "e", "e", "e", "e", "e", "e", "g", "g", "g", "g",
    // U+0120
    "g", "g", "g", "g", "h", "h", "h", "h", "i", "i", "i", "i", "i", "i", "i", "i",
    "i", "i", "ij", "ij", "j", "j", "k", "k", "k", "l", "l", "l", "l", "l", "l", "l",
    // U+0140
    "l", "l", "l", "n", "n", "n", "n", "n", "n", "n", "n", "n", "o", "o", "o", "o",
    "o", "o", "oe", "oe", "r", "r", "r", "r", "r", "r", "s", "s", "s", "s", "s", "s",
    // U+0160
    "s", "s", "t", "t", "t", "t", "t", "t", "u", "u", "u", "u", "u", "u", "u", "u",
    "u", "u", "u", "u", "w", "w", "y", "y", "y", "z", "z", "z", "z", "z", "z", "s",
};
static_assert(std::size(kLatinBase) == 0x180 - 0xC0);

bool IsJoiner(char16_t c) {
  // Marks inside a word: "Don't", "R.E.M.", "Guns N' Roses" read the same without them.
  return c == u'\'' || c == u'.' || c == u'`' || c == 0x2018 || c == 0x2019 || c == 0x00B4;
}

bool IsSeparator(char16_t c) {
  if (c < 0x80) return !((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9'));
  // Latin-1 punctuation and symbols, general punctuation, and the spaces.
  return (c >= 0x80 && c <= 0xBF) || c == 0xD7 || c == 0xF7 || (c >= 0x2000 && c <= 0x206F) || c == 0x3000;
}

// Words of the text as folded letters and digits, separators between them.
std::vector<std::u16string> Words(std::u16string_view text) {
  std::vector<std::u16string> words(1);
  for (char16_t c : text) {
    if (IsJoiner(c)) continue;
    if (IsSeparator(c)) {
      if (!words.back().empty()) words.emplace_back();
      continue;
    }
    std::u16string& w = words.back();
    if (c >= u'A' && c <= u'Z')
      w.push_back(char16_t(c - u'A' + u'a'));
    else if (c >= 0xC0 && c < 0x180)
      for (const char* b = kLatinBase[c - 0xC0]; *b; ++b) w.push_back(char16_t(*b));
    else if (c >= 0x410 && c <= 0x42F)  // Cyrillic capitals
      w.push_back(char16_t(c + 0x20));
    else if (c >= 0x400 && c <= 0x40F)
      w.push_back(char16_t(c + 0x50));
    else if (c >= 0x391 && c <= 0x3A9)  // Greek capitals
      w.push_back(char16_t(c + 0x20));
    else if (c >= 0x300 && c <= 0x36F)  // combining accents
      continue;
    else
      w.push_back(c);
  }
  if (words.back().empty()) words.pop_back();
  return words;
}

// What a word in brackets says about the record: an edition ("Deluxe", "Remastered"), a filler
// that may stand beside one ("2011", "25th", "The"), or anything else.
enum class TNoteWord { Other, Filler, Edition };

TNoteWord NoteWord(const std::u16string& w) {
  static const std::u16string_view kEdition[] = {
      u"deluxe", u"edition", u"ed", u"expanded", u"remastered", u"remaster", u"remasters", u"bonus",
      u"track", u"tracks", u"version", u"anniversary", u"special", u"limited", u"collector", u"collectors",
      u"super", u"legacy", u"reissue", u"mono", u"stereo", u"explicit", u"clean", u"digital"};
  static const std::u16string_view kFiller[] = {u"the", u"and", u"with", u"year", u"th", u"st", u"nd", u"rd"};
  if (std::find(std::begin(kEdition), std::end(kEdition), w) != std::end(kEdition)) return TNoteWord::Edition;
  if (std::find(std::begin(kFiller), std::end(kFiller), w) != std::end(kFiller)) return TNoteWord::Filler;
  size_t digits = 0;
  while (digits < w.size() && w[digits] >= u'0' && w[digits] <= u'9') ++digits;
  if (digits == 0) return TNoteWord::Other;
  const std::u16string_view rest = std::u16string_view(w).substr(digits);
  return rest.empty() || rest == u"th" || rest == u"st" || rest == u"nd" || rest == u"rd" ? TNoteWord::Filler
                                                                                          : TNoteWord::Other;
}

std::u16string_view TrimSpaces(std::u16string_view s) {
  while (!s.empty() && (s.front() == u' ' || s.front() == u'\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == u' ' || s.back() == u'\t')) s.remove_suffix(1);
  return s;
}

// The text without its trailing bracketed edition notes; other brackets ("(Live)", "[Vol. 2]")
// name another record and stay.
std::u16string_view DropEditionNotes(std::u16string_view text) {
  for (;;) {
    text = TrimSpaces(text);
    if (text.empty()) return text;
    const char16_t close = text.back();
    const char16_t open = close == u')' ? u'(' : close == u']' ? u'[' : 0;
    if (!open) return text;
    const size_t at = text.rfind(open);
    if (at == std::u16string_view::npos || at == 0) return text;
    bool edition = false;
    for (const std::u16string& w : Words(text.substr(at + 1, text.size() - at - 2))) {
      const TNoteWord kind = NoteWord(w);
      if (kind == TNoteWord::Other) return text;
      edition = edition || kind == TNoteWord::Edition;
    }
    if (!edition) return text;
    text = text.substr(0, at);
  }
}

}  // namespace

std::u16string MatchKey(std::u16string_view text, bool dropEdition) {
  if (dropEdition) text = DropEditionNotes(text);
  std::vector<std::u16string> words = Words(text);
  if (words.size() > 1 && words.front() == u"the") {
    words.erase(words.begin());
  } else if (words.size() > 1 && words.back() == u"the") {
    // "Beatles, The": only with the comma, so that a title ending in "the" keeps it.
    const std::u16string_view t = TrimSpaces(text);
    const size_t comma = t.rfind(u',');
    if (comma != std::u16string_view::npos && Words(t.substr(comma)).size() == 1) words.pop_back();
  }
  std::u16string key;
  for (const std::u16string& w : words) key += w;
  return key;
}

std::vector<size_t> RankMatches(const std::vector<TMatchCandidate>& candidates, std::u16string_view artist,
                                std::u16string_view album) {
  const std::u16string artistKey = MatchKey(artist, false);
  const std::u16string albumKey = MatchKey(album, true);
  const std::u16string exactKey = MatchKey(album, false);
  struct Ranked {
    size_t index;
    bool exact;
    bool plainAlbum;
    int size;
  };
  std::vector<Ranked> ranked;
  if (artistKey.empty() || albumKey.empty()) return {};
  for (size_t i = 0; i < candidates.size(); ++i) {
    const TMatchCandidate& c = candidates[i];
    if (MatchKey(c.Artist, false) != artistKey || MatchKey(c.Album, true) != albumKey) continue;
    ranked.push_back({i, MatchKey(c.Album, false) == exactKey, c.Kind == TReleaseKind::Album, c.PictureSize});
  }
  std::stable_sort(ranked.begin(), ranked.end(), [](const Ranked& a, const Ranked& b) {
    if (a.exact != b.exact) return a.exact;
    if (a.plainAlbum != b.plainAlbum) return a.plainAlbum;
    return a.size > b.size;
  });
  std::vector<size_t> out;
  for (const Ranked& r : ranked) out.push_back(r.index);
  return out;
}

const char* ReleaseKindName(TReleaseKind kind) {
  switch (kind) {
    case TReleaseKind::Single: return "single";
    case TReleaseKind::Compilation: return "compilation";
    default: return "album";
  }
}
