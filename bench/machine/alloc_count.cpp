// Every heap allocation in the benchmark program, so the fast loop can show it makes none.
#include <cstdint>
#include <cstdlib>
#include <new>

std::uint64_t g_allocations = 0;

void* operator new(std::size_t n) {
  ++g_allocations;
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
