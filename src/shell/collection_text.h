// Texts of the collection: PC characters turned into UTF-8, names folded
// to one case over the whole PC character set (É and é, Σ and σ), and the
// glob patterns of `volarix find`.
#pragma once

#include <string>
#include <string_view>

namespace vx::shell {

// PC character bytes (code page 437) as UTF-8.
std::string pcToUtf8(std::string_view bytes);
// Whether the PC character set shows this character: ASCII 32-126, the
// characters of bytes 128-255, and the glyphs of the bytes 1-31 and 127
// (the smiling face, the card suits, the house). Control characters are
// none it shows.
bool isPcCharacter(char32_t c);
// Why a UTF-8 text holds a character the PC character set cannot show,
// naming the first ("日 (U+65E5) is not in the PC character set", "U+0009
// is a control character", "the byte 0xFF is not UTF-8"); "" when the PC
// shows every one.
std::string firstNonPcCharacter(std::string_view utf8);
// UTF-8 text in one case: every capital letter the PC character set has
// (A-Z, the accented capitals, the Greek capitals), and their Latin-1 and
// Greek kin, as its small letter.
std::string foldCase(std::string_view utf8);
std::u32string toCodePoints(std::string_view utf8);

// A glob over code points: "*" any run of characters within one folder,
// "**" any run across folders, "?" one character, "[abc]", "[a-z]" and
// "[!abc]" one of (or none of) a set. The whole text must match. Folders
// are separated by "\".
bool globMatch(std::u32string_view pattern, std::u32string_view text);
// The same over UTF-8 bytes: exact when the pattern holds no "?" or "["
// (or the text is ASCII), which globMatchUtf8 sees to.
bool globMatchUtf8(std::string_view pattern, std::string_view text);
// foldCase into `out`, which keeps its room from call to call.
void foldInto(std::string& out, std::string_view utf8);
bool hasGlobCharacters(std::string_view pattern);

}  // namespace vx::shell
