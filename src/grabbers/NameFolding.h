// Names and titles reduced to what the catalogues agree on: Unicode compatibility forms, letter
// case and accents (through utf8proc), Cyrillic and Greek romanised, words split out.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// NFKC with case folding; default-ignorable code points (a byte-order mark, joiners) dropped and
// look-alike punctuation (curly quotes, dashes, odd spaces) lumped to ASCII. Accents stay.
std::u32string FoldText(std::u16string_view text);

// The folded text cut into words. Letters and digits make words; an apostrophe, a backtick, an
// acute accent or a single dot after a letter joins ("Don't", "R.E.M."); "!" and "@" between
// letters, and "$" beside one, stand for i, a and s ("P!nk", "Ke$ha", "$uicideboy$"); "&", "+"
// and "and" in English, German, French, Spanish and Portuguese become the word "&"; a comma is
// kept as the word "," so that a credit list can be told apart from one name. Everything else
// separates.
std::vector<std::u32string> SplitWords(std::u32string_view folded);

// How the words' letters are written out for comparison.
enum class TSpelling {
  // Accents stripped, the Latin letters without a decomposition by their base (đ d, ł l, ø o,
  // æ ae, þ th); other scripts as they are.
  Native,
  // Cyrillic and Greek romanised, German ä ö ü as ae oe ue and đ as dj, then as Native.
  Latin,
};
std::vector<std::u32string> SpellWords(const std::vector<std::u32string>& words, TSpelling spelling);

// A romanised word with the differences between romanisations evened out (kh h, ch c, sh s,
// zh z, ts c, y and j i, w v, doubled letters single): "Jakhachi" and "Jahači", "Elzi" and "Elzy".
std::u32string LooseWord(std::u32string_view latin);

// The value of a volume or part number written as digits, a Roman numeral (I to XXXIX) or, with
// words, a number word (one to ten in English, Spanish, German and French); 0 when it is none.
int NumberValue(std::u32string_view word, bool words);

std::u16string ToUtf16(std::u32string_view text);
