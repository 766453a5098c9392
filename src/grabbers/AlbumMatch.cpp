#include "grabbers/AlbumMatch.h"

#include <algorithm>
#include <array>
#include <initializer_list>

#include "grabbers/NameFolding.h"

namespace {

using Words = std::vector<std::u32string>;

bool OneOf(const std::u32string& w, std::initializer_list<std::u32string_view> list) {
  return std::find(list.begin(), list.end(), w) != list.end();
}

// Words of a note that name an edition of the same record, in the languages the stores list.
bool IsEditionWord(const std::u32string& w) {
  return OneOf(w, {U"deluxe", U"edition", U"ed", U"expanded", U"remastered", U"remaster", U"remasters", U"master",
                   U"mastered", U"bonus", U"track", U"tracks", U"version", U"anniversary", U"special", U"limited",
                   U"collector", U"collectors", U"super", U"legacy", U"reissue", U"mono", U"stereo", U"explicit",
                   U"clean", U"digital", U"mix", U"hd", U"platinum", U"tour", U"box", U"set", U"boxset",
                   U"commemorative", U"jubilee", U"edicion", U"edicao", U"edizione", U"editie", U"edycja",
                   U"ausgabe", U"jubilaumsausgabe", U"jubilaums", U"jubilaum", U"erweiterte", U"remasterizado",
                   U"remasterizada", U"remasterise", U"remasterisee", U"remasterisé", U"rimasterizzato",
                   U"rimasterizzata", U"remasterizzato", U"especial", U"speciale", U"spezial", U"comemorativa",
                   U"conmemorativa", U"commemorativa", U"aniversario", U"anniversario", U"anniversaire",
                   U"ampliada", U"remastering", U"remasterizacion", U"standard", U"ep"});
}

// Edition words strong enough to carry a name or two beside them: "(2018 Bob Ludwig Remastering)".
bool IsStrongEditionWord(const std::u32string& w) {
  return OneOf(w, {U"remastered", U"remaster", U"remastering", U"deluxe", U"anniversary", U"expanded", U"reissue",
                   U"remasterizado", U"remasterizada", U"rimasterizzato", U"remasterise", U"remasterisee",
                   U"aniversario", U"anniversario", U"jubilaumsausgabe"});
}

// Words that may stand beside the words of a note without making it another record.
bool IsFillerWord(const std::u32string& w) {
  if (OneOf(w, {U"the", U"a", U"an", U"of", U"&", U",", U"de", U"del", U"da", U"do", U"di", U"la", U"el", U"le",
                U"les", U"des", U"der", U"die", U"das", U"year", U"years", U"th", U"st", U"nd", U"rd", U"re",
                U"anos", U"ans", U"jahre", U"edition", U"with", U"mit", U"con", U"com", U"avec", U"us", U"uk",
                U"international"}))
    return true;
  if (NumberValue(w, false) != 0) return true;
  // An ordinal: "25th", "1st", "20e", "10º".
  size_t digits = 0;
  while (digits < w.size() && w[digits] >= U'0' && w[digits] <= U'9') ++digits;
  if (digits == 0) return false;
  const std::u32string rest = w.substr(digits);
  return OneOf(rest, {U"th", U"st", U"nd", U"rd", U"e", U"eme", U"o", U"a", U"º", U"ª"});
}

// Words that make a note name another record even beside edition words.
bool IsOtherRecordWord(const std::u32string& w) {
  return OneOf(w, {U"live", U"remix", U"remixes", U"remixed", U"acoustic", U"unplugged", U"instrumental",
                   U"instrumentals", U"karaoke", U"demo", U"demos", U"covers", U"tribute", U"session", U"sessions",
                   U"sides", U"disc", U"disk", U"cd", U"edit", U"dub", U"redux", U"taylor", U"taylors", U"concert",
                   U"concerts", U"vivo", U"directo", U"konzert", U"concierto", U"bootleg", U"rehearsals",
                   U"outtakes", U"rarities"});
}

bool IsSoundtrackWord(const std::u32string& w) {
  return OneOf(w, {U"original", U"motion", U"picture", U"soundtrack", U"soundtracks", U"music", U"from", U"inspired",
                   U"by", U"score", U"ost", U"film", U"movie", U"series", U"tv", U"television", U"netflix", U"hbo",
                   U"game", U"video", U"cast", U"recording", U"broadway", U"musical", U"bande", U"originale", U"du",
                   U"banda", U"sonora", U"colonna", U"sonoro", U"filmmusik", U"and", U"the", U"&", U"a", U"of"});
}

bool IsSoundtrackCore(const std::u32string& w) {
  return OneOf(w, {U"soundtrack", U"soundtracks", U"ost", U"score", U"picture", U"film", U"movie", U"series", U"cast",
                   U"sonora", U"originale", U"filmmusik", U"musical", U"game"});
}

bool IsFeatWord(const std::u32string& w) { return OneOf(w, {U"feat", U"ft", U"featuring", U"starring"}); }

Words NoteWords(std::u32string_view note) { return SpellWords(SplitWords(note), TSpelling::Native); }

// Whether the text of a bracket or a dashed tail is a note about the same record.
bool IsNote(std::u32string_view text, bool bracketed) {
  const Words words = NoteWords(text);
  if (words.empty()) return false;
  if (bracketed && IsFeatWord(words.front())) return true;  // "(feat. Pharrell Williams)"
  if (std::any_of(words.begin(), words.end(), IsOtherRecordWord)) return false;
  bool edition = false, strong = false;
  size_t other = 0;
  for (const std::u32string& w : words) {
    if (IsEditionWord(w))
      edition = true;
    else if (!IsFillerWord(w))
      ++other;
    strong = strong || IsStrongEditionWord(w);
  }
  if (edition && (other == 0 || (strong && other <= 2))) return true;
  // A named edition: "The Paradise Edition", "The Moonlight Edition", "Experience Edition".
  if (words.size() <= 5 && OneOf(words.back(), {U"edition", U"ausgabe", U"edicion", U"edicao", U"edizione"}))
    return true;
  bool core = false;
  for (const std::u32string& w : words) {
    if (!IsSoundtrackWord(w) && !IsFillerWord(w)) return false;
    core = core || IsSoundtrackCore(w);
  }
  return core;
}

std::u32string_view TrimSpaces(std::u32string_view s) {
  while (!s.empty() && (s.front() == U' ' || s.front() == U'\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == U' ' || s.back() == U'\t')) s.remove_suffix(1);
  return s;
}

// The folded title without its trailing notes; sets *dropped when there were some.
std::u32string_view DropNotes(std::u32string_view text, bool* dropped) {
  for (;;) {
    text = TrimSpaces(text);
    if (text.empty()) return text;
    const char32_t last = text.back();
    const char32_t open = last == U')' ? U'(' : last == U']' ? U'[' : last == U'}' ? U'{' : 0;
    if (open) {
      int depth = 0;
      size_t at = std::u32string_view::npos;
      for (size_t i = text.size(); i-- > 0;) {
        if (text[i] == last) ++depth;
        if (text[i] == open && --depth == 0) {
          at = i;
          break;
        }
      }
      if (at == std::u32string_view::npos || at == 0) return text;
      if (!IsNote(text.substr(at + 1, text.size() - at - 2), true)) return text;
      text = text.substr(0, at);
      *dropped = true;
      continue;
    }
    // "Title -15th Anniversary Edition-": a note between dashes.
    if (last == U'-') {
      const size_t at = text.rfind(U" -", text.size() - 1);
      if (at != std::u32string_view::npos && at > 0 && IsNote(text.substr(at + 2, text.size() - at - 3), true)) {
        text = text.substr(0, at);
        *dropped = true;
        continue;
      }
      return text;
    }
    // "Title - Remastered", "Title - 25th Anniversary Edition".
    const size_t dash = text.rfind(U" - ");
    if (dash != std::u32string_view::npos && dash > 0 && IsNote(text.substr(dash + 3), false)) {
      text = text.substr(0, dash);
      *dropped = true;
      continue;
    }
    return text;
  }
}

std::u32string NumberToken(int n) {
  std::u32string out = U"#";
  for (char c : std::to_string(n)) out.push_back(static_cast<char32_t>(c));
  return out;
}

// Volume and part numbers as "#n": "Vol. 1", "Part One", "Teil 2", a trailing "II", any digits.
Words NumberWords(const Words& in) {
  Words out;
  for (size_t i = 0; i < in.size(); ++i) {
    const std::u32string& w = in[i];
    if (i + 1 < in.size() &&
        OneOf(w, {U"vol", U"volume", U"volumen", U"volumes", U"pt", U"part", U"parte", U"partie", U"teil", U"chapter",
                  U"chapitre", U"episode", U"book", U"no", U"nr", U"number"})) {
      if (const int n = NumberValue(in[i + 1], true)) {
        out.push_back(NumberToken(n));
        ++i;
        continue;
      }
    }
    const bool digits = !w.empty() && w[0] >= U'0' && w[0] <= U'9';
    const int n = NumberValue(w, false);
    if (n != 0 && (digits || i + 1 == in.size())) {
      out.push_back(NumberToken(n));
      continue;
    }
    out.push_back(w);
  }
  return out;
}

constexpr int kSpellings = 3;  // Native, Latin, and Latin loosened (LooseWord)
using Spellings = std::array<Words, kSpellings>;

// A name or a title folded every way it is compared.
struct TFolded {
  Spellings Spelled;       // without commas
  bool Romanised = false;  // written in Cyrillic or Greek: the loosened spelling counts too
  std::u32string Written;  // the folded text as written (notes dropped), for names of symbols only
  Words Symbols;           // a name of symbols only, by their English names ("÷" divide)
  Spellings Head;          // a title's part before its colon when that names a volume: "American IV"
  bool Empty() const { return Spelled[0].empty(); }
};

bool OnlyAnds(const Words& words) {
  return std::all_of(words.begin(), words.end(), [](const std::u32string& w) { return w == U"&" || w == U","; });
}

std::u32string Collapse(std::u32string_view text) {
  std::u32string out;
  for (char32_t c : TrimSpaces(text)) {
    if (c == U' ' && !out.empty() && out.back() == U' ') continue;
    out.push_back(c);
  }
  return out;
}

// Leading "the" (two words or more) and a trailing ", the" left out; commas dropped.
Words WithoutArticleAndCommas(Words words) {
  if (words.size() >= 2 && words[words.size() - 2] == U"," && words.back() == U"the") words.resize(words.size() - 2);
  if (words.size() >= 2 && words.front() == U"the") words.erase(words.begin());
  words.erase(std::remove(words.begin(), words.end(), U","), words.end());
  return words;
}

bool HasRomanisedScript(std::u32string_view text) {
  return std::any_of(text.begin(), text.end(), [](char32_t c) { return (c >= 0x370 && c <= 0x3FF) || (c >= 0x400 && c <= 0x52F); });
}

Spellings SpellAll(const Words& words, bool numbers) {
  Spellings out;
  for (int s = 0; s < 2; ++s) {
    Words spelled = SpellWords(words, s == 0 ? TSpelling::Native : TSpelling::Latin);
    out[s] = numbers ? NumberWords(spelled) : std::move(spelled);
  }
  for (const std::u32string& w : out[1]) out[2].push_back(w[0] == U'#' ? w : LooseWord(w));
  return out;
}

// Names of symbols that artists give albums and that tags spell out: Ed Sheeran's "÷" and "+",
// Justice's "†".
Words SymbolWords(std::u32string_view written) {
  Words out;
  for (char32_t c : written) {
    const char32_t* name = c == 0xF7 ? U"divide" : c == 0xD7 ? U"multiply" : c == U'+' ? U"plus" : c == U'=' ? U"equals"
                           : c == U'-' || c == 0x2212 ? U"subtract" : c == 0x2020 ? U"cross" : c == 0x221E ? U"infinity"
                                                                                                            : nullptr;
    if (name) out.emplace_back(name);
    else if (c != U' ') return {};
  }
  return out;
}

Words TitleWords(std::u32string_view core, bool dropNotes, bool tagSide) {
  Words words = SplitWords(core);
  if (dropNotes) {
    // A trailing "OST" or "Soundtrack" outside brackets: "Amelie OST"; in a tag, "EP" too ("Tame
    // Impala EP"), where a listing's "Hybrid Theory EP" is a record of its own.
    while (words.size() >= 2 && (OneOf(words.back(), {U"ost", U"soundtrack"}) || (tagSide && words.back() == U"ep"))) {
      words.pop_back();
      if (words.size() >= 2 && words.back() == U"original") words.pop_back();
    }
  }
  // "Get Lucky feat. Pharrell Williams": the credit is not the title.
  for (size_t i = 1; i < words.size(); ++i)
    if (IsFeatWord(words[i])) {
      words.resize(i);
      break;
    }
  return words;
}

TFolded FoldTitle(std::u16string_view title, bool dropNotes, bool tagSide = false) {
  const std::u32string folded = FoldText(title);
  bool dropped = false;
  const std::u32string_view core = dropNotes ? DropNotes(folded, &dropped) : TrimSpaces(folded);
  Words words = TitleWords(core, dropNotes, tagSide);
  TFolded out;
  out.Written = Collapse(core);
  out.Romanised = HasRomanisedScript(core);
  if (OnlyAnds(words)) {
    out.Symbols = SymbolWords(out.Written);
    return out;
  }
  out.Spelled = SpellAll(WithoutArticleAndCommas(std::move(words)), true);
  const size_t colon = core.find(U':');
  if (dropNotes && colon != std::u32string_view::npos && colon > 0) {
    Spellings head = SpellAll(WithoutArticleAndCommas(TitleWords(core.substr(0, colon), true, tagSide)), true);
    const bool volume = std::any_of(head[0].begin(), head[0].end(), [](const std::u32string& w) { return w[0] == U'#'; });
    if (volume && head[0].size() >= 2) out.Head = std::move(head);
  }
  return out;
}

struct TArtist {
  TFolded Full;
  Spellings FirstCredit;  // empty when the credit names one artist
};

bool IsVariousArtists(const std::u32string& joined) {
  // Including what people put in a compilation's or a soundtrack's artist field.
  return OneOf(joined, {U"various", U"variousartists", U"variousartist", U"va", U"verschiedene",
                        U"verschiedeneinterpreten", U"diverse", U"diverseinterpreten", U"artistesdivers",
                        U"artistesvaries", U"multiinterpretes", U"variosartistas", U"varios", U"artistivari",
                        U"variosinterpretes", U"variousperformers", U"razniispolniteli", U"raznyeispolniteli",
                        U"compilation", U"sampler", U"soundtrack", U"ost", U"originalsoundtrack"});
}

std::u32string Joined(const Words& words) {
  std::u32string out;
  for (const std::u32string& w : words) out += w;
  return out;
}

TArtist FoldArtist(std::u16string_view name) {
  const std::u32string folded = FoldText(name);
  Words words = SplitWords(folded);
  for (size_t i = 1; i < words.size(); ++i)
    if (IsFeatWord(words[i]) || words[i] == U"with") {
      words.resize(i);
      break;
    }
  TArtist out;
  out.Full.Written = Collapse(folded);
  out.Full.Romanised = HasRomanisedScript(folded);
  if (OnlyAnds(words)) return out;
  // The first of several credited names: up to "&", ",", "vs".
  Words first;
  for (size_t i = 1; i < words.size(); ++i) {
    if (OneOf(words[i], {U"&", U",", U"vs", U"versus"})) {
      first.assign(words.begin(), words.begin() + static_cast<std::ptrdiff_t>(i));
      break;
    }
  }
  out.Full.Spelled = SpellAll(WithoutArticleAndCommas(std::move(words)), false);
  if (!first.empty()) out.FirstCredit = SpellAll(WithoutArticleAndCommas(std::move(first)), false);
  for (Words& w : out.Full.Spelled)
    if (IsVariousArtists(Joined(w))) w = {U"variousartists"};
  return out;
}

size_t EditDistance(const std::u32string& a, const std::u32string& b) {
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diag = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t up = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diag + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diag = up;
    }
  }
  return row[b.size()];
}

// How close two word lists are, 0..100: 100 the same words, 98 the same letters run together,
// less for each slip of spelling forgiven in a long word; 0 when they differ in a number, in a
// word or in the number of words.
int WordCloseness(const Words& a, const Words& b) {
  if (a.empty() || b.empty()) return 0;
  if (a == b) return 100;
  const auto isNumber = [](const std::u32string& w) { return !w.empty() && w[0] == U'#'; };
  // The same letters and digits run together: "LP2" and "LP 2", "Jay-Z" and "JAY Z".
  const auto bare = [](const Words& w) {
    std::u32string out = Joined(w);
    out.erase(std::remove(out.begin(), out.end(), U'#'), out.end());
    return out;
  };
  if (bare(a) == bare(b)) return 98;
  Words na, nb;
  for (const auto& w : a)
    if (isNumber(w)) na.push_back(w);
  for (const auto& w : b)
    if (isNumber(w)) nb.push_back(w);
  if (na != nb) return 0;
  // Small words and "&" may be missing on one side; the rest pair up in order.
  const auto content = [](const Words& w) {
    Words out;
    for (const auto& x : w)
      if (!OneOf(x, {U"the", U"a", U"an", U"&", U"of"})) out.push_back(x);
    return out;
  };
  const Words ca = content(a), cb = content(b);
  if (ca.empty() || ca.size() != cb.size()) return 0;
  if (ca == cb) return 95;
  size_t slips = 0;
  for (size_t i = 0; i < ca.size(); ++i) {
    if (ca[i] == cb[i]) continue;
    if (isNumber(ca[i]) || isNumber(cb[i])) return 0;
    const size_t shorter = std::min(ca[i].size(), cb[i].size());
    // No word of a real title is this long; a hostile one is not worth a quadratic comparison.
    if (std::max(ca[i].size(), cb[i].size()) > 64) return 0;
    const size_t allowed = shorter >= 9 ? 2 : shorter >= 5 ? 1 : 0;
    // A plural is another word: "Romance" and "Romances" are two records.
    if (ca[i] + U"s" == cb[i] || cb[i] + U"s" == ca[i]) return 0;
    const size_t d = EditDistance(ca[i], cb[i]);
    if (d > allowed) return 0;
    slips += d;
  }
  return slips > ca.size() ? 0 : static_cast<int>(90 - 4 * slips);
}

// The best closeness over the spellings: each side Native or Latin, or both loosened when either
// was romanised.
int SpelledCloseness(const Spellings& a, const Spellings& b, bool romanised) {
  int best = 0;
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 2; ++j) best = std::max(best, WordCloseness(a[i], b[j]) - (i != j ? 1 : 0));
  if (romanised && best < 95) best = std::max(best, WordCloseness(a[2], b[2]) - 5);
  return best;
}

int FoldedCloseness(const TFolded& a, const TFolded& b) {
  if (a.Empty() && b.Empty()) {
    // A name of symbols only ("!!!", "÷", "†") is compared as written.
    return !a.Written.empty() && a.Written == b.Written ? 100 : 0;
  }
  // Or by the symbols' names: a tag's "Divide" for "÷".
  if (a.Empty()) return !a.Symbols.empty() && a.Symbols == b.Spelled[0] ? 90 : 0;
  if (b.Empty()) return !b.Symbols.empty() && b.Symbols == a.Spelled[0] ? 90 : 0;
  return SpelledCloseness(a.Spelled, b.Spelled, a.Romanised || b.Romanised);
}

// The listing's title without the artist's name in front ("Toto IV", "Bob Dylan's Greatest
// Hits"); empty when it does not start with it or nothing would be left.
Words WithoutArtistPrefix(const Words& title, const Words& artist) {
  if (artist.empty() || title.size() <= artist.size()) return {};
  for (size_t i = 0; i < artist.size(); ++i) {
    if (title[i] == artist[i]) continue;
    if (i + 1 == artist.size() && title[i] == artist[i] + U"s") continue;  // a possessive
    return {};
  }
  return Words(title.begin() + static_cast<std::ptrdiff_t>(artist.size()), title.end());
}

int TitleCloseness(const TFolded& tag, const TFolded& listed, const TArtist& artist) {
  int best = FoldedCloseness(tag, listed);
  if (best >= 95 || tag.Empty() || listed.Empty()) return best;
  const bool romanised = tag.Romanised || listed.Romanised;
  // "American IV: The Man Comes Around" for "American IV": a volume's subtitle left out.
  if (!listed.Head[0].empty()) best = std::max(best, SpelledCloseness(tag.Spelled, listed.Head, romanised) - 12);
  Spellings rest;
  for (int k = 0; k < kSpellings; ++k) rest[k] = WithoutArtistPrefix(listed.Spelled[k], artist.Full.Spelled[k]);
  if (!rest[0].empty() || !rest[1].empty()) best = std::max(best, SpelledCloseness(tag.Spelled, rest, romanised) - 10);
  return best;
}

int ArtistCloseness(const TArtist& tag, const TArtist& listed) {
  const int full = FoldedCloseness(tag.Full, listed.Full);
  if (full > 0) return full;
  if (tag.Full.Empty() || listed.Full.Empty()) return 0;
  const bool romanised = tag.Full.Romanised || listed.Full.Romanised;
  // A two-word name in the other order: "Utada Hikaru", "Hikaru Utada".
  for (int k = 0; k < 2; ++k) {
    const Words& a = tag.Full.Spelled[k];
    const Words& b = listed.Full.Spelled[k];
    if (a.size() == 2 && b.size() == 2 && a[0] == b[1] && a[1] == b[0] && a[0] != a[1]) return 85;
  }
  // One of several credited names: the listing's first name is the track's artist, or the other way.
  int credit = 0;
  if (!listed.FirstCredit[0].empty())
    credit = std::max(credit, SpelledCloseness(tag.Full.Spelled, listed.FirstCredit, romanised));
  if (!tag.FirstCredit[0].empty())
    credit = std::max(credit, SpelledCloseness(tag.FirstCredit, listed.Full.Spelled, romanised));
  return credit >= 95 ? credit - 15 : 0;
}

}  // namespace

std::u16string MatchKey(std::u16string_view text, bool dropEdition) {
  const TFolded folded = FoldTitle(text, dropEdition);
  return ToUtf16(folded.Empty() ? folded.Written : Joined(folded.Spelled[0]));
}

std::vector<TMatchVerdict> JudgeMatches(const std::vector<TMatchCandidate>& candidates, std::u16string_view artist,
                                        std::u16string_view album) {
  std::vector<TMatchVerdict> verdicts(candidates.size());
  const TArtist tagArtist = FoldArtist(artist);
  const TFolded tagTitle = FoldTitle(album, true, true);
  const std::u16string exactKey = MatchKey(album, false);
  const bool named = !(tagArtist.Full.Empty() && tagArtist.Full.Written.empty()) &&
                     !(tagTitle.Empty() && tagTitle.Written.empty());
  for (size_t i = 0; i < candidates.size(); ++i) {
    TMatchVerdict& v = verdicts[i];
    if (!named) {
      v.Reason = "the track names no artist or album";
      continue;
    }
    // The longest real album titles run to a few hundred characters; a listing far past that is
    // not worth folding, a thousand times over in a hostile answer.
    if (candidates[i].Artist.size() > kMaxMatchedName || candidates[i].Album.size() > kMaxMatchedName) {
      v.Reason = "a name too long for a record";
      continue;
    }
    const int artistCloseness = ArtistCloseness(tagArtist, FoldArtist(candidates[i].Artist));
    if (artistCloseness == 0) {
      v.Reason = "another artist";
      continue;
    }
    const int titleCloseness = TitleCloseness(tagTitle, FoldTitle(candidates[i].Album, true), tagArtist);
    if (titleCloseness == 0) {
      v.Reason = "another title";
      continue;
    }
    v.Matches = true;
    v.Closeness = (artistCloseness + titleCloseness) / 2;
    v.ExactTitle = MatchKey(candidates[i].Album, false) == exactKey;
  }
  return verdicts;
}

std::vector<size_t> RankMatches(const std::vector<TMatchCandidate>& candidates,
                                const std::vector<TMatchVerdict>& verdicts) {
  std::vector<size_t> ranked;
  for (size_t i = 0; i < candidates.size() && i < verdicts.size(); ++i)
    if (verdicts[i].Matches) ranked.push_back(i);
  std::stable_sort(ranked.begin(), ranked.end(), [&](size_t a, size_t b) {
    const bool albumA = candidates[a].Kind == TReleaseKind::Album, albumB = candidates[b].Kind == TReleaseKind::Album;
    if (albumA != albumB) return albumA;
    if (verdicts[a].ExactTitle != verdicts[b].ExactTitle) return verdicts[a].ExactTitle;
    if (verdicts[a].Closeness != verdicts[b].Closeness) return verdicts[a].Closeness > verdicts[b].Closeness;
    return candidates[a].PictureSize > candidates[b].PictureSize;
  });
  return ranked;
}

std::vector<size_t> RankMatches(const std::vector<TMatchCandidate>& candidates, std::u16string_view artist,
                                std::u16string_view album) {
  return RankMatches(candidates, JudgeMatches(candidates, artist, album));
}

const char* ReleaseKindName(TReleaseKind kind) {
  switch (kind) {
    case TReleaseKind::Single: return "single";
    case TReleaseKind::Compilation: return "compilation";
    default: return "album";
  }
}
