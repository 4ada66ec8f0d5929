// Picture-sized stores made without paying all their page faults on the
// thread that fills them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tav1::bmp {

// The same store as MakeImage (zero-filled, headers written), but for a large
// one the pages are asked for as huge pages, and a second thread faults them
// in from the store's end downwards while the calling thread zero-fills it
// from the start, so the kernel's clearing of new pages and the fill share
// both cores instead of falling on the calling thread one 4 KiB page at a
// time. On virtual machines a page fault can cost several microseconds:
// 4 KiB pages then make a 192 MB store in about 230 ms even from two threads,
// huge pages in 15-25 ms. Where the kernel first has to compact memory for
// them an allocation can take 150-300 ms, no slower than small pages there.
// Both are hints: where the kernel refuses them the store is the same, only
// slower to make.
std::vector<std::uint8_t> MakeLargeImage(std::int32_t width, std::int32_t height, int bits);

// Replaces `store` by an empty one with room for `bytes`, asked for as huge
// pages and faulted in from two threads before it returns.
void ReserveLarge(std::vector<std::uint8_t>& store, std::size_t bytes);

// Replaces `store` by an empty one with room for `bytes`, asked for as huge
// pages but not faulted in: for a store that is resized band by band up to
// `bytes`, each band's pages faulted in and zero-filled by the thread about to
// write the band, right before it does, while they sit in its cache (the
// quarter turn grows its target so).
void ReserveLargeForBands(std::vector<std::uint8_t>& store, std::size_t bytes);

// Faults in the pages lying wholly within [begin, end), room of a store made
// by ReserveLargeForBands not yet added to it: a thread about to write a band
// clears the band's new pages itself, before it takes its turn to grow the
// store, so the growing, which must go in order, is left only the zero fill.
void FaultInBand(std::uint8_t* begin, std::uint8_t* end);

// dst := byte copy of src. A large copy into a store already as large runs in
// two halves on two threads; a store too small is replaced by a new one whose
// pages a second thread faults in while the calling thread copies (as in
// MakeLargeImage). No byte is written twice: growing a vector would
// zero-fill what the copy then overwrites.
void CopyLarge(std::vector<std::uint8_t>& dst, const std::vector<std::uint8_t>& src);

}  // namespace tav1::bmp
