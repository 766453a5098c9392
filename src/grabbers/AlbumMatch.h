// Whether a documented service's result is the track's album, and which result is best.
//
// Names and titles are folded (NFKC, case, accents, Cyrillic and Greek romanised, "&", "+",
// "and" as one word) and split into words. A title's notes that name an edition, a remaster, an
// anniversary or a soundtrack release ("(Deluxe Edition)", "- Remastered", "-15th Anniversary
// Edition-", "(Original Motion Picture Soundtrack)", "(Edición Especial)") are set aside; volume
// and part numbers ("Vol. 1", "Part One", "II") become numbers that must be equal. A featured
// artist in a credit is dropped, a listing credited to the track's artist and others ("Prince &
// The Revolution") counts, and the names of "Various Artists" are one. What is left is compared
// word by word, allowing one slip of spelling in a long word; a name that folds to nothing
// ("!!!", "÷") is compared as written.
#pragma once

#include <string>
#include <string_view>
#include <vector>

enum class TReleaseKind { Album, Single, Compilation };  // an EP counts as a single

struct TMatchCandidate {
  std::u16string Artist;
  std::u16string Album;
  TReleaseKind Kind = TReleaseKind::Album;
  int PictureSize = 0;  // the picture's longer side in pixels as listed; 0 when not said
};

// The title reduced to what names the record, its words run together: folded letters and
// digits, volume numbers as "#n", a leading "The" (or a trailing ", The") left out and, with
// dropEdition, the edition and soundtrack notes too.
std::u16string MatchKey(std::u16string_view text, bool dropEdition);

// How a candidate compares with the track; Matches says whether it is the track's album.
struct TMatchVerdict {
  bool Matches = false;
  bool ExactTitle = false;  // the same title, notes and all
  int Closeness = 0;        // up to 100: how little had to be set aside or forgiven
  const char* Reason = "";  // why not, for the log
};
// A listed artist or title longer than this (UTF-16 units) is refused unread.
inline constexpr size_t kMaxMatchedName = 2048;
std::vector<TMatchVerdict> JudgeMatches(const std::vector<TMatchCandidate>& candidates, std::u16string_view artist,
                                        std::u16string_view album);

// The candidates that are album by artist, best first: an album before a single or a
// compilation, then the exact title (edition notes as the track has them), then the closer
// match, then the larger picture; the service's order otherwise.
std::vector<size_t> RankMatches(const std::vector<TMatchCandidate>& candidates,
                                const std::vector<TMatchVerdict>& verdicts);
std::vector<size_t> RankMatches(const std::vector<TMatchCandidate>& candidates, std::u16string_view artist,
                                std::u16string_view album);

const char* ReleaseKindName(TReleaseKind kind);
