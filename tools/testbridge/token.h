#pragma once

#include <string>
#include <string_view>

namespace quorvin::testbridge {

// 32 lower-case hex characters from the kernel's random source (getrandom).
std::string random_token();

// Compares without stopping at the first difference, so response timing says
// nothing about how much of a guess was right.
bool tokens_equal(std::string_view expected, std::string_view given);

}  // namespace quorvin::testbridge
