#pragma once
// The register-style amount text: digits shift in from the right and the text always shows
// two decimals ("0.00", "0.01", "12.34"). Shared by the console state, the amount entry and
// the request builder's sums.

#include <optional>
#include <string>
#include <string_view>

inline constexpr std::size_t kAmountMaxChars = 9;

// The text the amount entry shows for a new raw text, or nullopt when the raw text without
// its leading zeros is longer than nine characters (the entry then keeps the old text and
// beeps).
std::optional<std::string> FormatAmountEntry(std::string_view rawText);

// The amount's value in cents: the shown text without its point, read as a decimal integer.
long long AmountCents(std::string_view shownText);

// A cents value as amount text: at least three digits with a point before the last two,
// and a leading "-" when negative (5 gives "0.05", -1234 gives "-12.34").
std::string CentsText(long long cents);

// An amount a reply carries, as the two-decimal text the amount entry shows ("12.3" gives
// "12.30", "7" gives "7.00"): digits with an optional point and at most two decimals, at most
// six digits before the point once leading zeros are dropped. Anything else (a sign, letters,
// a third decimal, no digit at all) gives nullopt.
std::optional<std::string> ReplyAmountText(std::string_view value);

// Cents of a loosely typed amount (the tax): blanks and "+" ignored, negative when it holds
// "-" or "C", "" read as ".00", and the decimals padded or cut to two. A text without a
// point is read as whole units.
long long ParseAmountCents(std::string_view text);
