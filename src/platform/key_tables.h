// The tables of the key decoder: which key each sequence a terminal sends
// stands for, and the PC's scan codes for each key with its modifiers. Read
// by the decoder only (platform/key_decoder.cpp, platform/key_press.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/keys.h"

namespace vx::keyseq {

inline constexpr char kEsc = 0x1B;

// Modifier bits as terminals report them (the parameter minus 1).
inline constexpr int kShift = 1, kAlt = 2, kCtrl = 4;
inline constexpr int kCapsLockBit = 64, kNumLockBit = 128;

// The keys terminals send sequences for, before modifiers.
enum Func : uint8_t {
  kNoFunc, kUp, kDown, kRight, kLeft, kHome, kEnd, kIns, kDel, kPgUp, kPgDn,
  kF1, kF2, kF3, kF4, kF5, kF6, kF7, kF8, kF9, kF10, kF11, kF12, kBegin,
  kFuncCount
};

// The PC's scan code for each key plain, with Shift, with Ctrl and with Alt;
// 0 where the PC has no separate code (the plain key is given, or nothing
// when the plain key is 0 too).
struct PcCodes {
  uint8_t plain, shift, ctrl, alt;
};
inline constexpr PcCodes kPc[kFuncCount] = {
    {0, 0, 0, 0},          // none
    {scan::kUp, 0, 0, 0},  {scan::kDown, 0, 0, 0},
    {scan::kRight, 0, scan::kCtrlRight, 0},
    {scan::kLeft, 0, scan::kCtrlLeft, 0},
    {scan::kHome, 0, scan::kCtrlHome, 0},
    {scan::kEnd, 0, scan::kCtrlEnd, 0},
    {scan::kIns, 0, 0, 0}, {scan::kDel, 0, 0, 0},
    {scan::kPgUp, 0, scan::kCtrlPgUp, 0},
    {scan::kPgDn, 0, scan::kCtrlPgDn, 0},
    {59, 84, 94, 104}, {60, 85, 95, 105}, {61, 86, 96, 106}, {62, 87, 97, 107},
    {63, 88, 98, 108}, {64, 89, 99, 109}, {65, 90, 100, 110}, {66, 91, 101, 111},
    {67, 92, 102, 112}, {68, 93, 103, 113},
    {133, 135, 137, 139}, {134, 136, 138, 140},  // F11, F12 of the enhanced keyboard
    {0, 0, 0, 0},                // keypad 5 without Num Lock
};

// "CSI n ~" (and rxvt's "CSI n ^ / $ / @") by n.
struct NumberKey {
  int n;
  Func f;
};
inline constexpr NumberKey kTildeKeys[] = {
    {1, kHome}, {2, kIns},  {3, kDel},  {4, kEnd},  {5, kPgUp}, {6, kPgDn},
    {7, kHome}, {8, kEnd},  {11, kF1},  {12, kF2},  {13, kF3},  {14, kF4},
    {15, kF5},  {17, kF6},  {18, kF7},  {19, kF8},  {20, kF9},  {21, kF10},
    {23, kF11}, {24, kF12},
};

// "CSI <letter>" with optional "1;mods" parameters (xterm, tmux, kitty).
struct LetterKey {
  char final;
  Func f;
};
inline constexpr LetterKey kCsiLetters[] = {
    {'A', kUp}, {'B', kDown}, {'C', kRight}, {'D', kLeft}, {'H', kHome},
    {'F', kEnd}, {'E', kBegin}, {'P', kF1}, {'Q', kF2}, {'R', kF3}, {'S', kF4},
};

// rxvt's shifted arrows "CSI a..d".
inline constexpr LetterKey kRxvtShiftArrows[] = {
    {'a', kUp}, {'b', kDown}, {'c', kRight}, {'d', kLeft}};

// The Linux console's "ESC [ [ A" .. "ESC [ [ E".
inline constexpr LetterKey kLinuxFKeys[] = {
    {'A', kF1}, {'B', kF2}, {'C', kF3}, {'D', kF4}, {'E', kF5}};

// "ESC O <final>": application cursor keys, F1-F4, the keypad in
// application mode; rxvt's Ctrl-arrows are the lower-case letters a..d.
struct Ss3Key {
  char final;
  Func f;
  char32_t ch;  // when the key is a character
  int mods;
};
inline constexpr Ss3Key kSs3Keys[] = {
    {'A', kUp, 0, 0},    {'B', kDown, 0, 0},  {'C', kRight, 0, 0},
    {'D', kLeft, 0, 0},  {'H', kHome, 0, 0},  {'F', kEnd, 0, 0},
    {'E', kBegin, 0, 0}, {'P', kF1, 0, 0},    {'Q', kF2, 0, 0},
    {'R', kF3, 0, 0},    {'S', kF4, 0, 0},    {'a', kUp, 0, kCtrl},
    {'b', kDown, 0, kCtrl}, {'c', kRight, 0, kCtrl}, {'d', kLeft, 0, kCtrl},
    {'M', kNoFunc, 13, 0}, {'X', kNoFunc, '=', 0}, {'j', kNoFunc, '*', 0},
    {'k', kNoFunc, '+', 0}, {'l', kNoFunc, ',', 0}, {'m', kNoFunc, '-', 0},
    {'n', kNoFunc, '.', 0}, {'o', kNoFunc, '/', 0}, {'p', kNoFunc, '0', 0},
    {'q', kNoFunc, '1', 0}, {'r', kNoFunc, '2', 0}, {'s', kNoFunc, '3', 0},
    {'t', kNoFunc, '4', 0}, {'u', kNoFunc, '5', 0}, {'v', kNoFunc, '6', 0},
    {'w', kNoFunc, '7', 0}, {'x', kNoFunc, '8', 0}, {'y', kNoFunc, '9', 0},
};

// kitty's key numbers for the keypad (57399 KP_0 .. 57427 KP_BEGIN).
inline constexpr int kKittyKeypadFirst = 57399;
struct KeypadKey {
  char32_t ch;
  Func f;
};
inline constexpr KeypadKey kKittyKeypad[] = {
    {'0', kNoFunc}, {'1', kNoFunc}, {'2', kNoFunc}, {'3', kNoFunc},
    {'4', kNoFunc}, {'5', kNoFunc}, {'6', kNoFunc}, {'7', kNoFunc},
    {'8', kNoFunc}, {'9', kNoFunc}, {'.', kNoFunc}, {'/', kNoFunc},
    {'*', kNoFunc}, {'-', kNoFunc}, {'+', kNoFunc}, {13, kNoFunc},
    {'=', kNoFunc}, {',', kNoFunc}, {0, kLeft},     {0, kRight},
    {0, kUp},       {0, kDown},     {0, kPgUp},     {0, kPgDn},
    {0, kHome},     {0, kEnd},      {0, kIns},      {0, kDel},
    {0, kBegin},
};
// kitty's private-use key numbers: modifiers, locks, media keys and the like.
inline constexpr int kKittyPrivateFirst = 57344, kKittyPrivateLast = 63743;
inline constexpr int kKittyPause = 57362;

// Bracketed paste: what the terminal sends around pasted text.
inline constexpr std::string_view kPasteStart = "\x1b[200~";
inline constexpr std::string_view kPasteEnd = "\x1b[201~";

inline Func lookupNumber(int n) {
  for (const auto& k : kTildeKeys)
    if (k.n == n) return k.f;
  return kNoFunc;
}

template <size_t N>
Func lookupLetter(const LetterKey (&table)[N], char c) {
  for (const auto& k : table)
    if (k.final == c) return k.f;
  return kNoFunc;
}

}  // namespace vx::keyseq
