// Saved states of this whole process, kept in the process itself: every private writable
// page (the malloc heap, the data of the executable and of every library) is saved and
// put back page by page, so a saved state comes back exactly, physics world included.
// Two ways to learn which pages were written since the last look: the big ranges (the
// heap) are watched by the kernel (userfaultfd write-protection in its asynchronous mode,
// read with the pagemap scan); the many small ones (the data of the executable and of
// each library, the top of the stack) are closed to writes, and the first write to a
// page opens it for good (a fault the store handles), after which it is compared at
// every look. A scan walks every mapping in its span, so it covers the big ranges only;
// and the watched pages that the first saves found written every time are left open
// too (a protected page costs a fault at its first write after each look).
// States share the pages they have in common, so saving and loading cost in proportion
// to the pages a stretch of play writes, not to the size of the process.
//
// Rules for the caller, which runs between the loads on the same thread:
// - the process has one thread, and no code that runs while a state is loaded keeps a
//   heap pointer from another state (the caller's own bookkeeping lives in Workspace
//   memory, which no load touches, or on the stack);
// - nothing maps or unmaps memory that holds state while the store is open;
// - no system call writes into the data of the executable or a library (it would fail
//   on a closed page); the thread's own block (errno, rseq) is never closed.
// Start() fails (with the reason) where the kernel offers none of this or where memory is
// laid out otherwise (a sanitizer's allocator): the caller then keeps states some other way.
#pragma once

#include <signal.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class Page_States {
 public:
  Page_States() = default;
  ~Page_States();
  Page_States(const Page_States&) = delete;
  Page_States& operator=(const Page_States&) = delete;

  // Takes stock of the process's memory and saves the current state as state 0. `keep`
  // ranges (the caller's workspace) are neither saved nor loaded. Of the stack, the page
  // that holds `stack_from` and those above are state (the frames of the callers that own
  // the engine); the frames that save and load, and those below them, must lie lower
  // than that page, which is why callers leave a gap of a few pages (Search_Below).
  bool Start(const std::vector<std::pair<void*, size_t>>& keep, const void* stack_from,
             std::string& error);
  // Saves the current state; returns its number, or -1 when the store is out of room.
  int Save();
  // Saves the current state and at once (nothing runs in between, so there is nothing to
  // look for) makes the process be in state `next`; returns the saved state's number.
  int Save_Then_Load(int next);
  // Makes the process be in state `id` again.
  void Load(int id) { Load(id, true); }
  void Drop(int id);
  // Loads state 0, drops every state and stops watching writes.
  void Stop();

  bool Running() const { return uffd_ >= 0; }
  // Figures for the report.
  uint64_t Pages_Copied() const { return copied_; }
  size_t Tracked_Pages() const { return pages_; }
  size_t Open_Pages() const { return open_count_; }
  // False when the heap grew past what was set aside for it or a scan failed (the states
  // are then void).
  bool Healthy() const;

 private:
  struct Range {
    uintptr_t start;
    size_t pages;
    size_t first;  // index of its first page among all tracked pages
    bool watched;  // by the kernel; else closed to writes page by page
  };
  enum Kind : unsigned char { kWatched = 0, kClosed = 1, kOpen = 2 };
  void Load(int id, bool look);
  // The fault handler's part: opens the closed page at `address`; false when there is
  // none there (the fault is not the store's).
  bool Open(uintptr_t address);
  static void On_Fault(int signal, siginfo_t* info, void* context);
  bool Close_Small(std::string& error);
  void Reopen_Small();
  void Mark_Index(size_t index);
  void Open_Hot();
  const Range* Range_Of(uintptr_t address) const;
  // Finds the pages to watch (file-backed data made anonymous) and starts watching them.
  bool Survey(const std::vector<std::pair<void*, size_t>>& keep, uintptr_t stack_from,
              std::string& error);
  // Pages written since the last scan, as tracked-page indices, into written_.
  void Scan();
  // Marks the pages of [from, to) as written.
  void Mark(uintptr_t from, uintptr_t to);
  uint32_t New_Page(const void* from);
  void Unref(uint32_t page);
  uint32_t New_Chunk();
  void Unref_Chunk(uint32_t chunk, size_t slot);
  // Makes live page `index` be pool page `page`.
  void Put_Back(size_t index, uint32_t page);
  uint32_t* State(int id) { return states_ + static_cast<size_t>(id) * chunks_; }
  uint32_t* Chunk(uint32_t chunk) { return chunk_pool_ + static_cast<size_t>(chunk) * kChunk; }
  size_t Chunk_Length(size_t slot) const { return std::min(kChunk, pages_ - slot * kChunk); }
  void* Live(size_t index) const;

  int uffd_ = -1, pagemap_ = -1;
  std::vector<Range> ranges_;
  size_t pages_ = 0;
  uintptr_t heap_end_ = 0;
  // Page pool: page 0 is all zeros and never freed.
  unsigned char* pool_ = nullptr;
  uint32_t* refs_ = nullptr;
  uint32_t* free_ = nullptr;
  size_t pool_pages_ = 0, pool_used_ = 0, free_count_ = 0;
  // States: each is an array of chunk numbers, a chunk being the pool page numbers of
  // kChunk tracked pages in a row; states share chunks as they share pages, so saving,
  // loading and dropping cost in proportion to the chunks, not the pages.
  static constexpr size_t kChunk = 32;
  uint32_t* states_ = nullptr;
  size_t chunks_ = 0, max_chunks_ = 0;
  uint32_t* chunk_pool_ = nullptr;
  uint32_t* chunk_refs_ = nullptr;
  uint32_t* chunk_free_ = nullptr;
  size_t chunks_used_ = 0, chunk_free_count_ = 0;
  bool* used_ = nullptr;
  int max_states_ = 0;
  int current_ = -1;       // the state the live pages are, apart from those marked
  int dropped_live_ = -1;  // dropped while live: freed at the next load
  // Scan results.
  uint32_t* written_ = nullptr;
  size_t written_count_ = 0, written_cap_ = 0;
  unsigned char* mark_ = nullptr;  // per tracked page: written since the current state
  void* scan_vec_ = nullptr;
  size_t scan_vec_len_ = 0;
  unsigned char* kind_ = nullptr;  // per tracked page
  uint32_t* open_ = nullptr;       // pages opened, compared at every look
  size_t open_count_ = 0;
  uint16_t* heat_ = nullptr;    // per tracked page: saves of the warm-up it was written in
  int looks_ = 0;               // saves of the warm-up so far
  uintptr_t* spans_ = nullptr;  // [start, end) pairs the scan walks
  size_t span_count_ = 0;
  bool closed_ = false;  // small ranges closed, fault handler in place
  uint64_t copied_ = 0;
  bool broken_ = false;
};
