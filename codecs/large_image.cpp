#include "codecs/large_image.h"

#include <emmintrin.h>
#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <system_error>
#include <thread>

#include "codecs/bmp_layout.h"

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23  // Linux 5.14; older kernels refuse it with EINVAL
#endif

namespace tav1::bmp {
namespace {

constexpr std::uintptr_t kPage = 4096;
constexpr std::uintptr_t kHuge = std::uintptr_t{2} << 20;
// Below this a store is made the ordinary way: too few pages to gain anything.
constexpr std::size_t kLargeBytes = std::size_t{4} << 20;

void Populate(std::uintptr_t b, std::uintptr_t e) {
  if (e > b) madvise(reinterpret_cast<void*>(b), e - b, MADV_POPULATE_WRITE);
}

}  // namespace

void ReserveLarge(std::vector<std::uint8_t>& store, std::size_t bytes) {
  std::vector<std::uint8_t>().swap(store);  // the old block goes before the new one is taken
  store.reserve(bytes);
  if (bytes < kLargeBytes) return;
  const auto begin = reinterpret_cast<std::uintptr_t>(store.data());
  const std::uintptr_t first = (begin + kPage - 1) & ~(kPage - 1);
  const std::uintptr_t last = (begin + bytes) & ~(kPage - 1);
  if (last <= first) return;
  madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
  // Split on a 2 MiB boundary, so the halves never share a page even where
  // the kernel backs the store with huge pages of its own accord.
  const std::uintptr_t mid = std::clamp((first + (last - first) / 2 + kHuge - 1) & ~(kHuge - 1), first, last);
  std::thread other;
  try {
    other = std::thread([=] { Populate(mid, last); });
  } catch (const std::system_error&) {
    Populate(mid, last);  // no second thread to be had: all on this one
  }
  Populate(first, mid);
  if (other.joinable()) other.join();
}

void ReserveLargeForBands(std::vector<std::uint8_t>& store, std::size_t bytes) {
  std::vector<std::uint8_t>().swap(store);  // the old block goes before the new one is taken
  store.reserve(bytes);
  if (bytes < kLargeBytes) return;
  const auto begin = reinterpret_cast<std::uintptr_t>(store.data());
  const std::uintptr_t first = (begin + kPage - 1) & ~(kPage - 1);
  const std::uintptr_t last = (begin + bytes) & ~(kPage - 1);
  if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

void FaultInBand(std::uint8_t* begin, std::uint8_t* end) {
  const auto b = reinterpret_cast<std::uintptr_t>(begin);
  const auto e = reinterpret_cast<std::uintptr_t>(end);
  Populate((b + kPage - 1) & ~(kPage - 1), e & ~(kPage - 1));
}

namespace {

// The store's pages are faulted in by a helper thread from the end downwards,
// a few huge pages at a time, while fill() writes the store from the start on
// the calling thread. The two meet somewhere in the middle: pages the caller
// reaches first it faults in itself, pages the helper reached first it only
// writes. So the kernel's clearing of new pages and the caller's own pass over
// the store run on both cores at once, instead of one after the other (first
// faulting in from two threads, then a single-threaded fill over pages already
// cleared). fill() must leave store.size() == bytes.
template <typename Fill>
void FillNewLarge(std::vector<std::uint8_t>& store, std::size_t bytes, Fill&& fill) {
  std::vector<std::uint8_t>().swap(store);  // the old block goes before the new one is taken
  store.reserve(bytes);
  const auto begin = reinterpret_cast<std::uintptr_t>(store.data());
  const std::uintptr_t first = (begin + kPage - 1) & ~(kPage - 1);
  const std::uintptr_t last = (begin + bytes) & ~(kPage - 1);
  if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
  std::atomic<bool> stop{false};
  std::thread helper;
  try {
    helper = std::thread([&stop, first, last] {
      constexpr std::uintptr_t kStep = 4 * kHuge;
      for (std::uintptr_t e = last; e > first && !stop.load(std::memory_order_relaxed);) {
        const std::uintptr_t b = e - first > kStep ? ((e - kStep) & ~(kHuge - 1)) : first;
        Populate(std::max(b, first), e);
        e = std::max(b, first);
      }
    });
  } catch (const std::system_error&) {
    // No second thread to be had: the fill faults every page in itself.
  }
  fill();
  stop.store(true, std::memory_order_relaxed);
  if (helper.joinable()) helper.join();
}

// Copies from this size on go past the caches in CopyLarge.
constexpr std::size_t kStreamBytes = std::size_t{64} << 20;

// Copies n bytes past the caches: whole 64-byte lines of the target with
// non-temporal stores, the ragged ends with memcpy. For a copy far larger
// than any cache: ordinary stores would first read every target line in.
// glibc's memcpy streams only from a threshold it derives from the cache
// sizes the processor reports, 181.5 MiB on the Intel development machine,
// so half of an 8000 x 8000 store, copied on each of two threads, went
// through the caches there.
void StreamCopy(std::uint8_t* d, const std::uint8_t* s, std::size_t n) {
  const std::size_t head = std::min<std::size_t>(n, (64 - reinterpret_cast<std::uintptr_t>(d) % 64) % 64);
  std::memcpy(d, s, head);
  d += head;
  s += head;
  n -= head;
  const std::size_t body = n & ~std::size_t{63};
  for (std::size_t i = 0; i < body; i += 64) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i + 16));
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i + 32));
    const __m128i e = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i + 48));
    _mm_stream_si128(reinterpret_cast<__m128i*>(d + i), a);
    _mm_stream_si128(reinterpret_cast<__m128i*>(d + i + 16), b);
    _mm_stream_si128(reinterpret_cast<__m128i*>(d + i + 32), c);
    _mm_stream_si128(reinterpret_cast<__m128i*>(d + i + 48), e);
  }
  std::memcpy(d + body, s + body, n - body);
  _mm_sfence();  // the streamed lines reach memory before another thread reads them
}

}  // namespace

void CopyLarge(std::vector<std::uint8_t>& dst, const std::vector<std::uint8_t>& src) {
  if (&dst == &src) return;
  const std::size_t n = src.size();
  if (n < kLargeBytes) {
    dst = src;
    return;
  }
  if (dst.size() < n) {
    // Growing a vector zero-fills the new part before the copy would overwrite
    // it; assigning writes each byte once.
    if (dst.capacity() < n) FillNewLarge(dst, n, [&] { dst.assign(src.begin(), src.end()); });
    else dst.assign(src.begin(), src.end());
    return;
  }
  dst.resize(n);
  const std::size_t half = n / 2;
  const bool stream = n >= kStreamBytes;
  auto copy = [&](std::size_t b, std::size_t e) {
    if (stream) StreamCopy(dst.data() + b, src.data() + b, e - b);
    else std::memcpy(dst.data() + b, src.data() + b, e - b);
  };
  std::thread other;
  try {
    other = std::thread(copy, half, n);
  } catch (const std::system_error&) {
    copy(half, n);
  }
  copy(0, half);
  if (other.joinable()) other.join();
}

std::vector<std::uint8_t> MakeLargeImage(std::int32_t width, std::int32_t height, int bits) {
  const std::size_t bytes = static_cast<std::size_t>(ImageBytes(width, height, bits));
  std::vector<std::uint8_t> s;
  if (bytes < kLargeBytes) s.resize(bytes);
  else FillNewLarge(s, bytes, [&] { s.resize(bytes); });  // zero, as MakeImage leaves it
  if (bytes != 0) WriteHeaders(s.data(), width, height, bits);
  return s;
}

}  // namespace tav1::bmp
