// Whether a documented service's result is the track's album: artist and album compared after
// folding away what differs between catalogues without making it another record (letter case,
// accents, punctuation and spacing, a leading "The", an edition named in brackets), and the
// matches ordered so that the plain album with the largest picture comes first.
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

// The text reduced to what names the record: lower-case letters without accents and digits,
// nothing between words, a leading "The" (or a trailing ", The") left out and, with
// dropEdition, trailing bracketed edition notes ("(Deluxe Edition)", "[2011 Remaster]") too.
std::u16string MatchKey(std::u16string_view text, bool dropEdition);

// The candidates that are album by artist, best first: the exact title (edition notes as the
// track has them) before an edition of it, an album before a single or a compilation, then the
// larger picture; the service's order otherwise.
std::vector<size_t> RankMatches(const std::vector<TMatchCandidate>& candidates, std::u16string_view artist,
                                std::u16string_view album);

const char* ReleaseKindName(TReleaseKind kind);
