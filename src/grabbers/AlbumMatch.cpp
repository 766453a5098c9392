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
                   U"ampliada", U"deluxe-edition"});
}

// Words that may stand beside the words of a note without making it another record.
bool IsFillerWord(const std::u32string& w) {
  if (OneOf(w, {U"the", U"a", U"an", U"of", U"&", U",", U"de", U"del", U"da", U"do", U"di", U"la", U"el", U"le",
                U"les", U"des", U"der", U"die", U"das", U"year", U"years", U"th", U"st", U"nd", U"rd", U"re",
                U"anos", U"ans", U"jahre", U"edition"}))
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
                   U"sides", U"disc", U"disk", U"cd", U"edit", U"dub", U"redux", U"taylor", U"taylors"});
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

Words NoteWords(std::u32string_view note) {
  Words words;
  for (const std::u32string& w : SplitWords(note)) words.push_back(SpellWord(w, TSpelling::Native));
  return words;
}

// Whether the text of a bracket or a dashed tail is a note about the same record.
bool IsNote(std::u32string_view text, bool bracketed) {
  const Words words = NoteWords(text);
  if (words.empty()) return false;
  if (bracketed && IsFeatWord(words.front())) return true;  // "(feat. Pharrell Williams)"
  if (std::any_of(words.begin(), words.end(), IsOtherRecordWord)) return false;
  bool edition = false, other = false;
  for (const std::u32string& w : words) {
    if (IsEditionWord(w))
      edition = true;
    else if (!IsFillerWord(w))
      other = true;
  }
  if (edition && !other) return true;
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

// A name or a title folded both ways.
struct TFolded {
  std::array<Words, 2> Spelled;  // Native, Latin; without commas
  std::u32string Written;        // the folded text as written (notes dropped), for names of symbols only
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

TFolded FoldTitle(std::u16string_view title, bool dropNotes, bool* hadNotes = nullptr) {
  const std::u32string folded = FoldText(title);
  bool dropped = false;
  std::u32string_view core = dropNotes ? DropNotes(folded, &dropped) : TrimSpaces(folded);
  if (hadNotes) *hadNotes = dropped;
  Words words = SplitWords(core);
  // A trailing "OST" or "Soundtrack" outside brackets: "Amelie OST".
  if (dropNotes) {
    while (words.size() >= 2 && OneOf(words.back(), {U"ost", U"soundtrack"})) {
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
  TFolded out;
  out.Written = Collapse(core);
  if (OnlyAnds(words)) return out;
  words = WithoutArticleAndCommas(std::move(words));
  for (int s = 0; s < 2; ++s) {
    Words spelled;
    for (const std::u32string& w : words) spelled.push_back(SpellWord(w, s == 0 ? TSpelling::Native : TSpelling::Latin));
    out.Spelled[s] = NumberWords(spelled);
  }
  return out;
}

struct TArtist {
  TFolded Full;
  std::array<Words, 2> FirstCredit;  // empty when the credit names one artist
};

bool IsVariousArtists(const std::u32string& joined) {
  return OneOf(joined, {U"various", U"variousartists", U"va", U"verschiedene", U"verschiedeneinterpreten",
                        U"diverse", U"diverseinterpreten", U"artistesdivers", U"artistesvaries", U"variosartistas",
                        U"varios", U"artistivari", U"variosinterpretes", U"variousperformers", U"razniispolniteli",
                        U"raznyeispolniteli"});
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
  if (OnlyAnds(words)) return out;
  // The first of several credited names: up to "&", ",", "with" or "vs".
  Words first;
  for (size_t i = 0; i < words.size(); ++i) {
    if (i > 0 && OneOf(words[i], {U"&", U",", U"vs", U"versus"})) {
      first.assign(words.begin(), words.begin() + static_cast<std::ptrdiff_t>(i));
      break;
    }
  }
  words = WithoutArticleAndCommas(std::move(words));
  first = WithoutArticleAndCommas(std::move(first));
  for (int s = 0; s < 2; ++s) {
    const TSpelling spelling = s == 0 ? TSpelling::Native : TSpelling::Latin;
    for (const std::u32string& w : words) out.Full.Spelled[s].push_back(SpellWord(w, spelling));
    for (const std::u32string& w : first) out.FirstCredit[s].push_back(SpellWord(w, spelling));
    if (IsVariousArtists(Joined(out.Full.Spelled[s]))) out.Full.Spelled[s] = {U"variousartists"};
  }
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
    const size_t allowed = shorter >= 9 ? 2 : shorter >= 5 ? 1 : 0;
    const size_t d = EditDistance(ca[i], cb[i]);
    if (d > allowed) return 0;
    slips += d;
  }
  return slips > ca.size() ? 0 : static_cast<int>(90 - 4 * slips);
}

// The best closeness over the spellings: each side Native or Latin.
int FoldedCloseness(const TFolded& a, const TFolded& b) {
  if (a.Empty() || b.Empty()) {
    // A name of symbols only ("!!!", "÷", "†") is compared as written.
    return a.Empty() && b.Empty() && !a.Written.empty() && a.Written == b.Written ? 100 : 0;
  }
  int best = 0;
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 2; ++j) best = std::max(best, WordCloseness(a.Spelled[i], b.Spelled[j]) - (i != j ? 1 : 0));
  return best;
}

int SpelledCloseness(const std::array<Words, 2>& a, const std::array<Words, 2>& b) {
  int best = 0;
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 2; ++j) best = std::max(best, WordCloseness(a[i], b[j]));
  return best;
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
  for (int s = 0; s < 2; ++s)
    for (int t = 0; t < 2; ++t) {
      const Words rest = WithoutArtistPrefix(listed.Spelled[s], artist.Full.Spelled[t]);
      if (rest.empty()) continue;
      for (int u = 0; u < 2; ++u) best = std::max(best, WordCloseness(tag.Spelled[u], rest) - 10);
    }
  return best;
}

int ArtistCloseness(const TArtist& tag, const TArtist& listed) {
  const int full = FoldedCloseness(tag.Full, listed.Full);
  if (full > 0) return full;
  // One of several credited names: the listing's first name is the track's artist, or the other way.
  std::array<Words, 2> tagFull = tag.Full.Spelled, listedFull = listed.Full.Spelled;
  int credit = 0;
  if (!listed.FirstCredit[0].empty()) credit = std::max(credit, SpelledCloseness(tagFull, listed.FirstCredit));
  if (!tag.FirstCredit[0].empty()) credit = std::max(credit, SpelledCloseness(tag.FirstCredit, listedFull));
  return credit >= 95 ? credit - 15 : 0;
}

}  // namespace

std::u16string MatchKey(std::u16string_view text, bool dropEdition) {
  const TFolded folded = FoldTitle(text, dropEdition);
  return ToUtf16(folded.Empty() ? folded.Written : Joined(folded.Spelled[0]));
}

TMatchVerdict JudgeMatch(const TMatchCandidate& candidate, std::u16string_view artist, std::u16string_view album) {
  TMatchVerdict v;
  const TArtist tagArtist = FoldArtist(artist);
  const TFolded tagTitle = FoldTitle(album, true);
  if ((tagArtist.Full.Empty() && tagArtist.Full.Written.empty()) || (tagTitle.Empty() && tagTitle.Written.empty())) {
    v.Reason = "the track names no artist or album";
    return v;
  }
  const int artistCloseness = ArtistCloseness(tagArtist, FoldArtist(candidate.Artist));
  if (artistCloseness == 0) {
    v.Reason = "another artist";
    return v;
  }
  const int titleCloseness = TitleCloseness(tagTitle, FoldTitle(candidate.Album, true), tagArtist);
  if (titleCloseness == 0) {
    v.Reason = "another title";
    return v;
  }
  v.Matches = true;
  v.Closeness = (artistCloseness + titleCloseness) / 2;
  v.ExactTitle = MatchKey(candidate.Album, false) == MatchKey(album, false);
  return v;
}

std::vector<size_t> RankMatches(const std::vector<TMatchCandidate>& candidates, std::u16string_view artist,
                                std::u16string_view album) {
  struct Ranked {
    size_t index;
    TMatchVerdict verdict;
    bool plainAlbum;
    int size;
  };
  std::vector<Ranked> ranked;
  for (size_t i = 0; i < candidates.size(); ++i) {
    const TMatchVerdict v = JudgeMatch(candidates[i], artist, album);
    if (v.Matches) ranked.push_back({i, v, candidates[i].Kind == TReleaseKind::Album, candidates[i].PictureSize});
  }
  std::stable_sort(ranked.begin(), ranked.end(), [](const Ranked& a, const Ranked& b) {
    if (a.plainAlbum != b.plainAlbum) return a.plainAlbum;
    if (a.verdict.ExactTitle != b.verdict.ExactTitle) return a.verdict.ExactTitle;
    if (a.verdict.Closeness != b.verdict.Closeness) return a.verdict.Closeness > b.verdict.Closeness;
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
