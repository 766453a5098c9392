/*
 * Turns UTF-16 names and titles into comparable UTF-32 words. FoldText runs utf8proc over the
 * text, SplitWords cuts the folded result into words and symbol words, SpellWords writes their
 * letters out in the chosen spelling, and LooseWord and NumberValue work on single spelled words.
 * utf8proc only takes UTF-8, so the anonymous helpers convert between UTF-8 and UTF-32 around
 * every call to it. Every step after FoldText expects lower-case input, because its comparisons
 * and tables hold lower-case letters only.
 */
#include "grabbers/NameFolding.h"

#include <utf8proc.h>

#include <algorithm>
#include <cstdlib>

#include "support/sysutils.h"

namespace {

// utf8proc_encode_char writes from one to four bytes into buf and returns how many; the reserve
// assumes one byte per code point, which is exact only for ASCII.
std::string EncodeUtf8(std::u32string_view text) {
  std::string out;
  out.reserve(text.size());
  utf8proc_uint8_t buf[4];
  for (char32_t c : text) {
    const utf8proc_ssize_t n = utf8proc_encode_char(static_cast<utf8proc_int32_t>(c), buf);
    out.append(reinterpret_cast<const char*>(buf), static_cast<size_t>(n));
  }
  return out;
}

// A byte that utf8proc_iterate rejects becomes U+FFFD, and the loop moves on by exactly that byte,
// so it always makes progress and a broken sequence yields one replacement character per bad byte.
std::u32string DecodeUtf8(std::string_view text) {
  std::u32string out;
  out.reserve(text.size());
  const auto* p = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
  utf8proc_ssize_t left = static_cast<utf8proc_ssize_t>(text.size());
  while (left > 0) {
    utf8proc_int32_t c = 0;
    utf8proc_ssize_t n = utf8proc_iterate(p, left, &c);
    if (n <= 0) {  // not UTF-8: skip the byte
      n = 1;
      c = 0xFFFD;
    }
    out.push_back(static_cast<char32_t>(c));
    p += n;
    left -= n;
  }
  return out;
}

// utf8proc's map over UTF-8; the text unchanged when it refuses it.
std::u32string MapText(const std::string& utf8, int options) {
  utf8proc_uint8_t* mapped = nullptr;
  const utf8proc_ssize_t n = utf8proc_map(reinterpret_cast<const utf8proc_uint8_t*>(utf8.data()),
                                          static_cast<utf8proc_ssize_t>(utf8.size()), &mapped,
                                          static_cast<utf8proc_option_t>(options));
  // A negative result is an error code, and in that case the input is decoded as it stands.
  if (n < 0) return DecodeUtf8(utf8);
  std::u32string out = DecodeUtf8(std::string_view(reinterpret_cast<const char*>(mapped), static_cast<size_t>(n)));
  // utf8proc_map allocates the result buffer itself, so it is released here with free once it has
  // been decoded.
  std::free(mapped);
  return out;
}

// In ASCII only letters and digits count, so '_' and other punctuation separate words. Beyond
// ASCII, Unicode letters, marks and numbers count, which keeps combining accents inside their
// word.
bool IsWordChar(char32_t c) {
  if (c < 0x80) return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || (c >= U'0' && c <= U'9');
  const utf8proc_category_t cat = utf8proc_category(static_cast<utf8proc_int32_t>(c));
  switch (cat) {
    case UTF8PROC_CATEGORY_LU:
    case UTF8PROC_CATEGORY_LL:
    case UTF8PROC_CATEGORY_LT:
    case UTF8PROC_CATEGORY_LM:
    case UTF8PROC_CATEGORY_LO:
    case UTF8PROC_CATEGORY_MN:
    case UTF8PROC_CATEGORY_MC:
    case UTF8PROC_CATEGORY_ME:
    case UTF8PROC_CATEGORY_ND:
    case UTF8PROC_CATEGORY_NL:
    case UTF8PROC_CATEGORY_NO:
      return true;
    default:
      return false;
  }
}

// SplitWords uses this to decide whether an apostrophe, dot or symbol joins, so a dot followed by
// a digit ("Vol.1") still separates.
bool IsLetter(char32_t c) { return IsWordChar(c) && !(c >= U'0' && c <= U'9'); }

// Cyrillic (Russian, Ukrainian, Belarusian, Serbian and Macedonian letters) by a romanisation
// close to the one the stores use for these artists: й y, х kh, ц ts, ё e, soft and hard signs
// left out.
const char* CyrillicLatin(char32_t c) {
  // The table is indexed by the code point minus the start of its range. An empty entry appends
  // nothing, so that letter drops out of the word.
  static const char* const kBasic[] = {
      // U+0430 а..я
      "a", "b", "v", "g", "d", "e", "zh", "z", "i", "y", "k", "l", "m", "n", "o", "p",
      "r", "s", "t", "u", "f", "kh", "ts", "ch", "sh", "shch", "", "y", "", "e", "yu", "ya",
      // U+0450 ѐ..џ
      "e", "e", "dj", "g", "ye", "dz", "i", "yi", "j", "lj", "nj", "c", "k", "i", "u", "dz",
  };
  // The bounds match the table's 48 entries exactly.
  if (c >= 0x430 && c <= 0x45F) return kBasic[c - 0x430];
  if (c == 0x491) return "g";  // ґ
  return nullptr;
}

// Greek, after its accents are stripped, letter by letter (modern values: η and ι i, β v); the
// vowel pairs are handled by the caller.
const char* GreekLatin(char32_t c) {
  // There are 25 entries from alpha to omega; the final and the ordinary sigma both give "s".
  static const char* const kGreek[] = {
      // U+03B1 α..ω
      "a", "v", "g", "d", "e", "z", "i", "th", "i", "k", "l", "m", "n", "x", "o", "p",
      "r", "s", "s", "t", "y", "f", "ch", "ps", "o",
  };
  if (c >= 0x3B1 && c <= 0x3C9) return kGreek[c - 0x3B1];
  return nullptr;
}

// SpellWords calls this on the letter that follows αυ or ευ to choose between f and v.
bool GreekVoicelessNext(char32_t c) {
  // After these, αυ and ευ sound af and ef.
  return c == 0x3B8 || c == 0x3BA || c == 0x3BE || c == 0x3C0 || c == 0x3C3 || c == 0x3C2 || c == 0x3C4 ||
         c == 0x3C6 || c == 0x3C7 || c == 0x3C8;
}

// Latin letters that no decomposition reduces to a base letter.
const char* LatinBase(char32_t c) {
  switch (c) {
    case 0x111: return "d";   // đ
    case 0xF0: return "d";    // ð
    case 0x142: return "l";   // ł
    case 0xF8: return "o";    // ø
    case 0xE6: return "ae";   // æ
    case 0x153: return "oe";  // œ
    case 0xFE: return "th";   // þ
    case 0x131: return "i";   // ı
    case 0x127: return "h";   // ħ
    case 0x167: return "t";   // ŧ
    case 0x14B: return "ng";  // ŋ
    default: return nullptr;
  }
}

// Stripping removes combining marks and recomposes what is left. Letters that have no
// decomposition pass through unchanged, which is why SpellWords applies LatinBase afterwards.
std::u32string StripMarks(std::u32string_view word) {
  return MapText(EncodeUtf8(word), UTF8PROC_STABLE | UTF8PROC_COMPOSE | UTF8PROC_STRIPMARK);
}

// Each ASCII byte is pushed as its own code point.
void Append(std::u32string& out, const char* ascii) {
  for (; *ascii; ++ascii) out.push_back(static_cast<char32_t>(*ascii));
}

}  // namespace

// Case folding happens here and nowhere later, which is why the later steps compare against
// lower-case letters only.
std::u32string FoldText(std::u16string_view text) {
  return MapText(sleevo::Utf16ToUtf8(text), UTF8PROC_STABLE | UTF8PROC_COMPOSE | UTF8PROC_COMPAT |
                                                UTF8PROC_CASEFOLD | UTF8PROC_IGNORE | UTF8PROC_LUMP);
}

// The last element of words is always the word being built. endWord starts a new one only when the
// current one is non-empty, so runs of separators never produce empty words, and pushWord stores a
// symbol as a word of its own. Example: "guns n' roses & co" gives guns, n, roses, &, co.
std::vector<std::u32string> SplitWords(std::u32string_view t) {
  std::vector<std::u32string> words(1);
  const auto endWord = [&] {
    if (!words.back().empty()) words.emplace_back();
  };
  const auto pushWord = [&](std::u32string w) {
    endWord();
    words.back() = std::move(w);
    words.emplace_back();
  };
  for (size_t i = 0; i < t.size(); ++i) {
    const char32_t c = t[i];
    // Both checks look at the raw neighbouring characters, not at the word being built. In "a...b"
    // each dot has a dot on one side, so every dot separates.
    const bool letterBefore = i > 0 && IsLetter(t[i - 1]);
    const bool letterAfter = i + 1 < t.size() && IsLetter(t[i + 1]);
    if (IsWordChar(c)) {
      words.back().push_back(c);
    } else if ((c == U'\'' || c == U'`' || c == 0xB4) && letterBefore) {
      continue;  // "Don't", "Guns N' Roses"
    } else if (c == U'.' && letterBefore && letterAfter) {
      continue;  // "R.E.M.", "N.W.A"; "Vol.1", "Sgt. Pepper" and "..." separate
    } else if ((c == U'!' || c == U'@') && letterBefore && letterAfter) {
      // "p!nk" gives "pink".
      words.back().push_back(c == U'!' ? U'i' : U'a');
    } else if (c == U'$' && (letterBefore || letterAfter)) {
      words.back().push_back(U's');  // "Ke$ha", "$uicideboy$"
    } else if (c == U'&' || c == U'+') {
      pushWord(U"&");
    } else if (c == U',') {
      pushWord(U",");
    } else {
      endWord();
    }
  }
  // This drops the builder left empty at the end, so an empty text gives no words at all.
  if (words.back().empty()) words.pop_back();
  for (std::u32string& w : words)
    if (w == U"and" || w == U"und" || w == U"et" || w == U"y" || w == U"e") w.assign(1, U'&');
  return words;
}

// The first pass romanises Cyrillic and rewrites ä ö ü and đ, in Latin only. These must come
// before StripMarks, or stripping would reduce ä to a and leave đ to LatinBase as d. The second
// pass splits again on the separator and applies LatinBase and, in Latin, the Greek rules; Greek
// comes after stripping so that accented vowels match the bare-letter table.
std::vector<std::u32string> SpellWords(const std::vector<std::u32string>& words, TSpelling spelling) {
  // All the words through utf8proc at once, a unit separator between them: one call per text,
  // however many words a hostile title has.
  constexpr char32_t kSeparator = 0x1F;
  std::u32string first;
  bool ascii = true;
  for (size_t n = 0; n < words.size(); ++n) {
    if (n > 0) first.push_back(kSeparator);
    for (char32_t c : words[n]) {
      // If every source code point is ASCII there are no marks to strip, so the utf8proc call is
      // skipped.
      ascii = ascii && c < 0x80;
      if (spelling != TSpelling::Latin) {
        first.push_back(c);
      } else if (const char* cyr = CyrillicLatin(c)) {
        Append(first, cyr);
      } else if (c == 0xE4 || c == 0xF6 || c == 0xFC) {  // ä ö ü
        first.push_back(c == 0xE4 ? U'a' : c == 0xF6 ? U'o' : U'u');
        first.push_back(U'e');
      } else if (c == 0x111) {  // đ
        Append(first, "dj");
      } else {
        first.push_back(c);
      }
    }
  }
  const std::u32string bare = ascii ? first : StripMarks(first);
  // A separator starts each later word, so out needs exactly one starting word, or none when there
  // are no words.
  std::vector<std::u32string> out(words.empty() ? 0 : 1);
  bool start = true;
  for (size_t i = 0; i < bare.size(); ++i) {
    const char32_t c = bare[i];
    std::u32string& w = out.back();
    // atStart holds only for the first code point of each word, which is where μπ and ντ are read
    // as b and d.
    const bool atStart = start;
    start = false;
    if (c == kSeparator) {
      out.emplace_back();
      start = true;
      continue;
    }
    // LatinBase applies in both spellings.
    if (const char* base = LatinBase(c)) {
      Append(w, base);
      continue;
    }
    if (spelling != TSpelling::Latin) {
      w.push_back(c);
      continue;
    }
    const char32_t next = i + 1 < bare.size() ? bare[i + 1] : 0;
    if ((c == 0x3B1 || c == 0x3B5 || c == 0x3BF) && next == 0x3C5) {  // αυ ευ ου
      if (c == 0x3BF) {
        Append(w, "ou");
      } else {
        w.push_back(c == 0x3B1 ? U'a' : U'e');
        const char32_t after = i + 2 < bare.size() ? bare[i + 2] : 0;
        // Example: ευ at the end of a word finds the separator or 0 after it and gives "ef".
        w.push_back(after == 0 || after == kSeparator || GreekVoicelessNext(after) ? U'f' : U'v');
      }
      // This skips the υ that was consumed together with the vowel before it.
      ++i;
    } else if (atStart && c == 0x3BC && next == 0x3C0) {  // μπ at the start: b
      w.push_back(U'b');
      ++i;
    } else if (atStart && c == 0x3BD && next == 0x3C4) {  // ντ at the start: d
      w.push_back(U'd');
      ++i;
    } else if (const char* greek = GreekLatin(c)) {
      Append(w, greek);
    } else {
      w.push_back(c);
    }
  }
  // A word of marks alone is no word.
  out.erase(std::remove_if(out.begin(), out.end(), [](const std::u32string& w) { return w.empty(); }), out.end());
  return out;
}

// Digraphs are read before single letters, and the doubling test compares against the last letter
// already written, so it runs after mapping. Example: "jakhachi" becomes i, a, h (from kh), a, c
// (from ch), i, giving "iahaci". "jahači" stripped to "jahaci" gives the same.
std::u32string LooseWord(std::u32string_view w) {
  std::u32string out;
  for (size_t i = 0; i < w.size(); ++i) {
    char32_t c = w[i];
    const char32_t next = i + 1 < w.size() ? w[i + 1] : 0;
    if (next == U'h' && (c == U'k' || c == U'c' || c == U's' || c == U'z' || c == U'p')) {
      c = c == U'k' ? U'h' : c == U'p' ? U'f' : c;  // kh h, ch c, sh s, zh z, ph f
      ++i;
    } else if ((c == U't' && (next == U's' || next == U'z'))) {
      c = U'c';  // ts, tz
      ++i;
    } else if (c == U'y' || c == U'j') {
      c = U'i';
    } else if (c == U'w') {
      c = U'v';
    }
    // Because mapping comes first, "yi" collapses to a single i.
    if (!out.empty() && out.back() == c) continue;  // doubled letters
    out.push_back(c);
  }
  return out;
}

// The input must be lower case, as FoldText leaves it.
int NumberValue(std::u32string_view w, bool words) {
  if (w.empty()) return 0;
  if (std::all_of(w.begin(), w.end(), [](char32_t c) { return c >= U'0' && c <= U'9'; })) {
    // At most six digits keeps the value within 999999, so the int cannot overflow.
    if (w.size() > 6) return 0;
    int v = 0;
    for (char32_t c : w) v = v * 10 + static_cast<int>(c - U'0');
    return v == 0 ? -1 : v;  // "0" is a number too, told apart from none
  }
  static const char32_t* const kRoman[] = {U"i", U"ii", U"iii", U"iv", U"v", U"vi", U"vii", U"viii", U"ix", U"x"};
  // Roman numerals are read as up to three leading x's for the tens, then a ones part from kRoman.
  // Example: "xxxix" gives tens 3 and rest "ix", so 39. "xxxx" stops at three tens, and a
  // remaining "x" matches no ones entry, giving 0. "x" alone gives 10.
  if (w.size() <= 6 && std::all_of(w.begin(), w.end(), [](char32_t c) { return c == U'i' || c == U'v' || c == U'x'; })) {
    size_t tens = 0;
    while (tens < w.size() && tens < 3 && w[tens] == U'x') ++tens;
    const std::u32string_view rest = w.substr(tens);
    if (rest.empty() && tens > 0) return static_cast<int>(tens) * 10;
    for (int units = 1; units <= 9; ++units)
      if (rest == kRoman[units - 1]) return static_cast<int>(tens) * 10 + units;
    return 0;
  }
  // Number words are only read when the caller asks for them.
  if (!words) return 0;
  static const struct {
    const char32_t* word;
    int value;
  } kWords[] = {{U"one", 1},   {U"two", 2},    {U"three", 3}, {U"four", 4},   {U"five", 5},  {U"six", 6},
                {U"seven", 7}, {U"eight", 8},  {U"nine", 9},  {U"ten", 10},   {U"uno", 1},   {U"dos", 2},
                {U"tres", 3},  {U"cuatro", 4}, {U"cinco", 5}, {U"eins", 1},   {U"zwei", 2},  {U"drei", 3},
                {U"vier", 4},  {U"funf", 5},   {U"un", 1},    {U"deux", 2},   {U"trois", 3}, {U"quatre", 4},
                {U"seis", 6},  {U"siete", 7},  {U"ocho", 8},  {U"nueve", 9},  {U"diez", 10}, {U"sechs", 6},
                {U"sieben", 7}, {U"acht", 8},  {U"neun", 9},  {U"zehn", 10},  {U"cinq", 5},  {U"sept", 7},
                {U"huit", 8},  {U"neuf", 9},   {U"dix", 10}};
  for (const auto& n : kWords)
    if (w == n.word) return n.value;
  return 0;
}

// This goes through UTF-8 because sleevo offers only the UTF-8 to UTF-16 conversion.
std::u16string ToUtf16(std::u32string_view text) { return sleevo::Utf8ToUtf16(EncodeUtf8(text)); }
