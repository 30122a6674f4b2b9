#pragma once
// The call key: a secret made once per process that the page presents with every command call,
// so that nothing but the page the shell loaded can reach the commands.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace quenvar {

// Z85 (ZeroMQ RFC 32): every four bytes, read big-endian, become five characters. The length
// must be a multiple of four; other lengths yield an empty text.
std::string z85_encode(std::span<const std::uint8_t> bytes);

// 16 bytes of the system's cryptographic random generator as Z85: 20 characters. Aborts the
// process when the generator cannot be read, since a guessable key would open the commands.
std::string make_call_key();

// Compares a presented key with the process's key in time independent of where they differ.
bool call_key_matches(std::string_view presented, std::string_view key);

// Fills `out` from the system's cryptographic random generator; false when it cannot be read.
bool fill_random(std::span<std::uint8_t> out);

}  // namespace quenvar
