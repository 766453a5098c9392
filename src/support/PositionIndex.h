// Positions of a vector's elements by a hash of their names, beside the vector that keeps them in
// order: open addressing over (hash, position) pairs, so the names are not copied.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace sleevo {

class TPositionIndex {
public:
  static constexpr size_t npos = size_t(-1);

  // The first position added under hash for which equal(position) holds, or npos.
  template <class Equal>
  size_t Find(size_t hash, Equal&& equal) const {
    if (FSlots.empty()) return npos;
    const size_t mask = FSlots.size() - 1;
    const uint32_t h = uint32_t(hash);
    for (size_t i = h & mask;; i = (i + 1) & mask) {
      const TSlot& slot = FSlots[i];
      if (slot.Position == 0) return npos;
      if (slot.Hash == h && equal(size_t(slot.Position - 1))) return size_t(slot.Position - 1);
    }
  }

  // Positions must stay below 2^32 - 1; the caller has looked for an equal element first.
  void Add(size_t hash, size_t position) {
    if ((FCount + 1) * 2 > FSlots.size()) Grow();
    Put(TSlot{uint32_t(hash), uint32_t(position + 1)});
    ++FCount;
  }

  void Clear() {
    FSlots.clear();
    FCount = 0;
  }

private:
  struct TSlot {
    uint32_t Hash = 0;
    uint32_t Position = 0;  // position + 1; 0 marks a free slot
  };

  void Put(TSlot slot) {
    const size_t mask = FSlots.size() - 1;
    size_t i = slot.Hash & mask;
    while (FSlots[i].Position != 0) i = (i + 1) & mask;
    FSlots[i] = slot;
  }

  void Grow() {
    std::vector<TSlot> old(FSlots.empty() ? 8 : FSlots.size() * 2);
    old.swap(FSlots);
    for (const TSlot& slot : old)
      if (slot.Position != 0) Put(slot);
  }

  std::vector<TSlot> FSlots;  // a power of two long, at most half full
  size_t FCount = 0;
};

}  // namespace sleevo
