#include "app/check/page_states.h"

#include <fcntl.h>
#include <linux/userfaultfd.h>
#include <malloc.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/rseq.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

// GCC says so with __SANITIZE_*__, clang only through __has_feature.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TT_UNDER_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || \
    __has_feature(memory_sanitizer)
#define TT_UNDER_SANITIZER 1
#endif
#endif
#ifndef TT_UNDER_SANITIZER
#define TT_UNDER_SANITIZER 0
#endif

namespace {

// Not in the Debian 12 headers yet (Linux 6.7).
constexpr uint64_t kFeatureWpAsync = 1u << 15;
constexpr unsigned kUserModeOnly = 1;
struct Page_Region {
  uint64_t start, end, categories;
};
struct Pm_Scan_Arg {
  uint64_t size, flags, start, end, walk_end, vec, vec_len, max_pages, category_inverted,
      category_mask, category_anyof_mask, return_mask;
};
constexpr unsigned long kPagemapScan = _IOWR('f', 16, Pm_Scan_Arg);
constexpr uint64_t kScanWpMatching = 1, kScanCheckWpAsync = 2;
constexpr uint64_t kPageIsWritten = 1u << 1;

constexpr size_t kPage = 4096;
// Ranges at least this big are watched by the kernel; smaller ones are closed to writes.
constexpr size_t kWatchPages = 256;
// Watched pages written at nearly every look of the first saves are left open: a
// protected page costs a fault at each write, and these are written every time anyway.
constexpr int kWarmUpSaves = 32, kHotSaves = 30;
// The scan's walks, at most: every run of open pages splits one.
constexpr size_t kMaxSpans = 64;
// Set aside above the heap so that the search never grows it (a grown break would not
// come back with an older state).
constexpr size_t kHeapReserve = size_t{24} << 20;
constexpr size_t kPoolPages = size_t{1} << 20;  // 4 GB of address space, used as needed
constexpr int kMaxStates = 2 * 128 * 2 + 8;

[[maybe_unused]] void* Map(size_t bytes) {
  void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE,
                 MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  return p == MAP_FAILED ? nullptr : p;
}

struct Mapping {
  uintptr_t start = 0, end = 0;
  std::string perms, path;
  uint64_t inode = 0;
};

// The store whose closed pages the fault handler opens, and the handler it replaced.
Page_States* g_store = nullptr;
struct sigaction g_old_fault {};

[[maybe_unused]] std::vector<Mapping> Mappings() {
  std::vector<Mapping> out;
  std::ifstream in("/proc/self/maps");
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream s(line);
    std::string range, offset, dev;
    Mapping m;
    s >> range >> m.perms >> offset >> dev >> m.inode;
    std::getline(s >> std::ws, m.path);
    size_t dash = range.find('-');
    m.start = std::stoull(range.substr(0, dash), nullptr, 16);
    m.end = std::stoull(range.substr(dash + 1), nullptr, 16);
    out.push_back(m);
  }
  return out;
}

// Puts anonymous memory with the same bytes in place of a file-backed private mapping, so
// its pages can be watched like the heap's.
[[maybe_unused]] bool Make_Anonymous(const Mapping& m) {
  size_t len = m.end - m.start;
  void* fresh = mmap(nullptr, len, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (fresh == MAP_FAILED) return false;
  std::memcpy(fresh, reinterpret_cast<void*>(m.start), len);
  void* at =
      mremap(fresh, len, len, MREMAP_MAYMOVE | MREMAP_FIXED, reinterpret_cast<void*>(m.start));
  return at == reinterpret_cast<void*>(m.start);
}

}  // namespace

Page_States::~Page_States() {
  Stop();
}

void* Page_States::Live(size_t index) const {
  auto it = std::upper_bound(ranges_.begin(), ranges_.end(), index,
                             [](size_t i, const Range& r) { return i < r.first; });
  --it;
  return reinterpret_cast<void*>(it->start + (index - it->first) * kPage);
}

bool Page_States::Healthy() const {
  return !broken_ && heap_end_ == reinterpret_cast<uintptr_t>(sbrk(0));
}

bool Page_States::Start(const std::vector<std::pair<void*, size_t>>& keep, const void* stack_from,
                        std::string& error) {
  if (TT_UNDER_SANITIZER) {
    error = "a sanitizer's allocator keeps memory the store cannot follow";
    return false;
  }
  namespace fs = std::filesystem;
  std::error_code ec;
  size_t threads = 0;
  for (auto it = fs::directory_iterator("/proc/self/task", ec);
       !ec && it != fs::directory_iterator(); it.increment(ec))
    threads++;
  if (threads != 1) {
    error = "the process has more than one thread";
    return false;
  }
  uffd_ = static_cast<int>(syscall(SYS_userfaultfd, O_CLOEXEC | O_NONBLOCK | kUserModeOnly));
  if (uffd_ < 0) {
    error = std::string("no userfaultfd: ") + std::strerror(errno);
    return false;
  }
  uffdio_api api{};
  api.api = UFFD_API;
  api.features = kFeatureWpAsync;
  if (ioctl(uffd_, UFFDIO_API, &api) != 0) {
    error = "the kernel has no asynchronous write-protection";
    close(uffd_);
    uffd_ = -1;
    return false;
  }
  pagemap_ = open("/proc/self/pagemap", O_RDONLY | O_CLOEXEC);
  if (pagemap_ < 0) {
    error = "cannot open /proc/self/pagemap";
    Stop();
    return false;
  }
  // Every allocation from now on comes from the heap's break, which never moves again.
  mallopt(M_MMAP_MAX, 0);
  mallopt(M_TRIM_THRESHOLD, -1);
  mallopt(M_TOP_PAD, 0);
  void* volatile reserve = malloc(kHeapReserve);  // volatile: the pair must not be optimised away
  free(reserve);
  heap_end_ = reinterpret_cast<uintptr_t>(sbrk(0));
  uintptr_t from = reinterpret_cast<uintptr_t>(stack_from) & ~(kPage - 1);
  if (!Survey(keep, from, error)) {
    Stop();
    return false;
  }
  // The store's own memory, made after the survey so that it is never watched.
  pool_ = static_cast<unsigned char*>(Map(kPoolPages * kPage));
  refs_ = static_cast<uint32_t*>(Map(kPoolPages * sizeof(uint32_t)));
  free_ = static_cast<uint32_t*>(Map(kPoolPages * sizeof(uint32_t)));
  max_states_ = kMaxStates;
  chunks_ = (pages_ + kChunk - 1) / kChunk;
  max_chunks_ = static_cast<size_t>(max_states_) * chunks_;
  states_ = static_cast<uint32_t*>(Map(max_chunks_ * sizeof(uint32_t)));
  chunk_pool_ = static_cast<uint32_t*>(Map(max_chunks_ * kChunk * sizeof(uint32_t)));
  chunk_refs_ = static_cast<uint32_t*>(Map(max_chunks_ * sizeof(uint32_t)));
  chunk_free_ = static_cast<uint32_t*>(Map(max_chunks_ * sizeof(uint32_t)));
  used_ = static_cast<bool*>(Map(static_cast<size_t>(max_states_)));
  written_cap_ = pages_;
  written_ = static_cast<uint32_t*>(Map(written_cap_ * sizeof(uint32_t)));
  mark_ = static_cast<unsigned char*>(Map(pages_));
  kind_ = static_cast<unsigned char*>(Map(pages_));
  open_ = static_cast<uint32_t*>(Map(pages_ * sizeof(uint32_t)));
  heat_ = static_cast<uint16_t*>(Map(pages_ * sizeof(uint16_t)));
  spans_ = static_cast<uintptr_t*>(Map(2 * kMaxSpans * sizeof(uintptr_t)));
  scan_vec_len_ = 128;  // a larger buffer costs the kernel a page allocation per call
  scan_vec_ = Map(scan_vec_len_ * sizeof(Page_Region));
  if (!pool_ || !refs_ || !free_ || !states_ || !chunk_pool_ || !chunk_refs_ || !chunk_free_ ||
      !used_ || !written_ || !mark_ || !kind_ || !open_ || !heat_ || !spans_ || !scan_vec_) {
    error = "cannot map the store";
    Stop();
    return false;
  }
  pool_pages_ = kPoolPages;
  pool_used_ = 1;  // page 0: zeros
  refs_[0] = 1;
  if (!Close_Small(error)) {
    Stop();
    return false;
  }
  span_count_ = 0;
  for (const Range& r : ranges_)
    if (r.watched) {
      if (span_count_ == kMaxSpans) {
        error = "too many big ranges to watch";
        Stop();
        return false;
      }
      spans_[2 * span_count_] = r.start;
      spans_[2 * span_count_ + 1] = r.start + r.pages * kPage;
      span_count_++;
    }
  // State 0: every page as it is now (pages of zeros share page 0). The scan protects
  // every watched page, so from here on each write is seen.
  Scan();
  if (broken_) {
    error = "the kernel cannot scan the watched pages";
    Stop();
    return false;
  }
  for (size_t k = 0; k < written_count_; k++) mark_[written_[k]] = 0;
  written_count_ = 0;
  used_[0] = true;
  uint32_t* root = State(0);
  static const unsigned char zeros[kPage] = {};
  for (size_t c = 0; c < chunks_; c++) {
    root[c] = New_Chunk();
    uint32_t* entries = Chunk(root[c]);
    for (size_t k = 0; k < Chunk_Length(c); k++) {
      const void* live = Live(c * kChunk + k);
      if (std::memcmp(live, zeros, kPage) == 0) {
        entries[k] = 0;
        refs_[0]++;
      } else {
        entries[k] = New_Page(live);
      }
    }
  }
  current_ = 0;
  return true;
}

bool Page_States::Survey(const std::vector<std::pair<void*, size_t>>& keep, uintptr_t stack_from,
                         std::string& error) {
  std::vector<Mapping> maps = Mappings();
  std::vector<Mapping> watch;
  for (const Mapping& m : maps) {
    if (m.perms.size() < 4 || m.perms[0] != 'r' || m.perms[1] != 'w' || m.perms[3] != 'p') continue;
    if (m.path.rfind("[v", 0) == 0) continue;
    if (m.path == "[stack]") {
      if (stack_from <= m.start || stack_from >= m.end) {
        error = "the stack is not where it should be";
        return false;
      }
      Mapping top = m;
      top.start = stack_from;
      watch.push_back(top);
      continue;
    }
    if (m.inode != 0 && !Make_Anonymous(m)) {
      error = "cannot take over the data of " + m.path;
      return false;
    }
    // The kernel may have merged a kept range with its neighbours: watch what is left.
    std::vector<Mapping> parts{m};
    for (auto& [p, n] : keep) {
      uintptr_t a = reinterpret_cast<uintptr_t>(p) & ~(kPage - 1);
      uintptr_t b = (reinterpret_cast<uintptr_t>(p) + n + kPage - 1) & ~(kPage - 1);
      std::vector<Mapping> left;
      for (Mapping part : parts) {
        if (b <= part.start || part.end <= a) {
          left.push_back(part);
          continue;
        }
        Mapping lo = part, hi = part;
        lo.end = a;
        hi.start = b;
        if (lo.start < lo.end) left.push_back(lo);
        if (hi.start < hi.end) left.push_back(hi);
      }
      parts = left;
    }
    for (const Mapping& part : parts) watch.push_back(part);
  }
  // Adjacent ones are one range. Code that is also data cannot be closed to writes.
  for (const Mapping& m : watch) {
    size_t n = (m.end - m.start) / kPage;
    bool code = m.perms[2] == 'x';
    if (!ranges_.empty() && ranges_.back().start + ranges_.back().pages * kPage == m.start) {
      ranges_.back().pages += n;
      ranges_.back().watched |= code;
    } else {
      ranges_.push_back({m.start, n, pages_, code});
    }
    pages_ += n;
  }
  for (Range& r : ranges_) {
    r.watched |= r.pages >= kWatchPages;
    if (!r.watched) continue;
    uffdio_register reg{};
    reg.range = {r.start, r.pages * kPage};
    reg.mode = UFFDIO_REGISTER_MODE_WP;
    if (ioctl(uffd_, UFFDIO_REGISTER, &reg) != 0) {
      error = std::string("cannot watch writes: ") + std::strerror(errno);
      return false;
    }
  }
  return true;
}

void Page_States::Scan() {
  auto* vec = static_cast<Page_Region*>(scan_vec_);
  // One walk per span of watched pages: a walk over a wider span would visit every
  // mapping in between (each library has several).
  for (size_t k = 0; k < span_count_; k++) {
    uintptr_t start = spans_[2 * k], end = spans_[2 * k + 1];
    while (start < end) {
      Pm_Scan_Arg a{};
      a.size = sizeof a;
      a.flags = kScanWpMatching | kScanCheckWpAsync;
      a.start = start;
      a.end = end;
      a.vec = reinterpret_cast<uintptr_t>(vec);
      a.vec_len = scan_vec_len_;
      a.category_mask = kPageIsWritten;
      a.return_mask = kPageIsWritten;
      long n = ioctl(pagemap_, kPagemapScan, &a);
      if (n < 0) {
        broken_ = true;  // a write may have gone unseen: no state can be trusted
        return;
      }
      for (long i = 0; i < n; i++) Mark(vec[i].start, vec[i].end);
      if (a.walk_end <= start || a.walk_end >= end) break;
      start = a.walk_end;
    }
  }
  // Open pages may have been written at any time.
  for (size_t k = 0; k < open_count_; k++) Mark_Index(open_[k]);
}

const Page_States::Range* Page_States::Range_Of(uintptr_t address) const {
  auto it = std::upper_bound(ranges_.begin(), ranges_.end(), address,
                             [](uintptr_t p, const Range& r) { return p < r.start; });
  if (it == ranges_.begin()) return nullptr;
  --it;
  return address < it->start + it->pages * kPage ? &*it : nullptr;
}

void Page_States::Open_Hot() {
  size_t spans = 0, left = 0;
  for (const Range& r : ranges_) left += r.watched;
  for (const Range& r : ranges_) {
    if (!r.watched) continue;
    left--;  // watched ranges after this one, each a span at least
    size_t k = 0, from = 0;
    while (k < r.pages) {
      // A run of hot pages ends the span before it and starts one after it.
      bool hot = heat_[r.first + k] >= kHotSaves;
      if (!hot || spans + (k > from) + 1 + left > kMaxSpans) {
        k++;
        continue;
      }
      if (k > from) {
        spans_[2 * spans] = r.start + from * kPage;
        spans_[2 * spans + 1] = r.start + k * kPage;
        spans++;
      }
      for (; k < r.pages && heat_[r.first + k] >= kHotSaves; k++) {
        kind_[r.first + k] = kOpen;
        open_[open_count_++] = static_cast<uint32_t>(r.first + k);
      }
      from = k;
    }
    if (k > from) {
      spans_[2 * spans] = r.start + from * kPage;
      spans_[2 * spans + 1] = r.start + k * kPage;
      spans++;
    }
  }
  span_count_ = spans;
}

void Page_States::Mark_Index(size_t index) {
  if (!mark_[index]) {
    mark_[index] = 1;
    written_[written_count_++] = static_cast<uint32_t>(index);
  }
}

bool Page_States::Close_Small(std::string& error) {
  // The thread's own block is written by the kernel too (rseq): it stays open.
  uintptr_t self = reinterpret_cast<uintptr_t>(pthread_self());
  std::vector<std::pair<uintptr_t, uintptr_t>> stay{{self - kPage, self + 3 * kPage}};
#ifdef RSEQ_SIG
  uintptr_t rseq_at = reinterpret_cast<uintptr_t>(__builtin_thread_pointer()) + __rseq_offset;
  stay.push_back({rseq_at, rseq_at + sizeof(struct rseq)});
#endif
  struct sigaction act {};
  act.sa_sigaction = On_Fault;
  act.sa_flags = SA_SIGINFO;
  sigemptyset(&act.sa_mask);
  g_store = this;
  if (sigaction(SIGSEGV, &act, &g_old_fault) != 0) {
    g_store = nullptr;
    error = "cannot handle write faults";
    return false;
  }
  closed_ = true;
  for (const Range& r : ranges_) {
    if (r.watched) continue;
    for (size_t k = 0; k < r.pages; k++) {
      uintptr_t p = r.start + k * kPage;
      bool keep_open = false;
      for (auto [a, b] : stay) keep_open |= p < b && a < p + kPage;
      kind_[r.first + k] = keep_open ? kOpen : kClosed;
      if (keep_open) open_[open_count_++] = static_cast<uint32_t>(r.first + k);
    }
    // Closed in runs between the pages that stay open.
    for (size_t k = 0; k < r.pages;) {
      if (kind_[r.first + k] != kClosed) {
        k++;
        continue;
      }
      size_t end = k;
      while (end < r.pages && kind_[r.first + end] == kClosed) end++;
      if (mprotect(reinterpret_cast<void*>(r.start + k * kPage), (end - k) * kPage, PROT_READ) !=
          0) {
        error = std::string("cannot close pages to writes: ") + std::strerror(errno);
        return false;
      }
      k = end;
    }
  }
  return true;
}

void Page_States::Reopen_Small() {
  if (!closed_) return;
  for (const Range& r : ranges_)
    if (!r.watched)
      mprotect(reinterpret_cast<void*>(r.start), r.pages * kPage, PROT_READ | PROT_WRITE);
  sigaction(SIGSEGV, &g_old_fault, nullptr);
  g_store = nullptr;
  closed_ = false;
}

bool Page_States::Open(uintptr_t address) {
  const Range* r = Range_Of(address);
  if (!r || r->watched) return false;
  size_t index = r->first + (address - r->start) / kPage;
  if (kind_[index] != kClosed) return false;
  void* page = reinterpret_cast<void*>(address & ~(kPage - 1));
  if (mprotect(page, kPage, PROT_READ | PROT_WRITE) != 0) return false;
  kind_[index] = kOpen;
  open_[open_count_++] = static_cast<uint32_t>(index);
  return true;
}

void Page_States::On_Fault(int signal, siginfo_t* info, void* context) {
  Page_States* s = g_store;
  if (s && info->si_code == SEGV_ACCERR && s->Open(reinterpret_cast<uintptr_t>(info->si_addr)))
    return;  // the write is done again, on an open page
  // Not the store's: the fault comes again under the handler that was there before.
  sigaction(SIGSEGV, &g_old_fault, nullptr);
  (void)signal;
  (void)context;
}

void Page_States::Mark(uintptr_t from, uintptr_t to) {
  auto it = std::upper_bound(ranges_.begin(), ranges_.end(), from,
                             [](uintptr_t p, const Range& r) { return p < r.start; });
  if (it == ranges_.begin()) {
    broken_ = true;  // a page outside every range: the survey was wrong
    return;
  }
  --it;
  for (uintptr_t p = from; p < to; p += kPage) {
    while (p >= it->start + it->pages * kPage) {
      if (++it == ranges_.end() || p < it->start) {
        broken_ = true;
        return;
      }
    }
    size_t index = it->first + (p - it->start) / kPage;
    if (!mark_[index]) {
      mark_[index] = 1;
      written_[written_count_++] = static_cast<uint32_t>(index);
    }
  }
}

uint32_t Page_States::New_Page(const void* from) {
  uint32_t page;
  if (free_count_ > 0) {
    page = free_[--free_count_];
  } else {
    if (pool_used_ == pool_pages_) {
      broken_ = true;  // out of room: the state is incomplete
      return 0;
    }
    page = static_cast<uint32_t>(pool_used_++);
  }
  std::memcpy(pool_ + static_cast<size_t>(page) * kPage, from, kPage);
  refs_[page] = 1;
  copied_++;
  return page;
}

void Page_States::Unref(uint32_t page) {
  if (--refs_[page] == 0 && page != 0) free_[free_count_++] = page;
}

uint32_t Page_States::New_Chunk() {
  uint32_t c = chunk_free_count_ > 0 ? chunk_free_[--chunk_free_count_]
                                     : static_cast<uint32_t>(chunks_used_++);
  chunk_refs_[c] = 1;
  return c;
}

void Page_States::Unref_Chunk(uint32_t chunk, size_t slot) {
  if (--chunk_refs_[chunk] > 0) return;
  const uint32_t* entries = Chunk(chunk);
  for (size_t k = 0; k < Chunk_Length(slot); k++) Unref(entries[k]);
  chunk_free_[chunk_free_count_++] = chunk;
}

int Page_States::Save() {
  int id = -1;
  for (int i = 0; i < max_states_; i++)
    if (!used_[i]) {
      id = i;
      break;
    }
  if (id < 0 || current_ < 0) return -1;
  Scan();
  if (looks_ < kWarmUpSaves) {
    for (size_t k = 0; k < written_count_; k++) heat_[written_[k]]++;
    if (++looks_ == kWarmUpSaves) Open_Hot();
  }
  used_[id] = true;
  uint32_t* st = State(id);
  const uint32_t* cur = State(current_);
  std::memcpy(st, cur, chunks_ * sizeof(uint32_t));
  for (size_t c = 0; c < chunks_; c++) chunk_refs_[st[c]]++;
  for (size_t k = 0; k < written_count_; k++) {
    uint32_t i = written_[k];
    mark_[i] = 0;
    const void* live = Live(i);
    size_t c = i / kChunk;
    uint32_t* entries = Chunk(st[c]);
    uint32_t& entry = entries[i % kChunk];
    // Written back as it was: the page is shared, not copied.
    if (std::memcmp(live, pool_ + static_cast<size_t>(entry) * kPage, kPage) == 0) continue;
    if (chunk_refs_[st[c]] > 1) {
      // The chunk is shared with other states: this one gets its own.
      uint32_t own = New_Chunk();
      uint32_t* copy = Chunk(own);
      std::memcpy(copy, entries, kChunk * sizeof(uint32_t));
      for (size_t e = 0; e < Chunk_Length(c); e++) refs_[copy[e]]++;
      chunk_refs_[st[c]]--;
      st[c] = own;
      Unref(copy[i % kChunk]);
      copy[i % kChunk] = New_Page(live);
    } else {
      Unref(entry);
      entry = New_Page(live);
    }
  }
  written_count_ = 0;
  current_ = id;
  if (dropped_live_ >= 0) {
    int gone = dropped_live_;
    dropped_live_ = -1;
    Drop(gone);
  }
  return id;
}

int Page_States::Save_Then_Load(int next) {
  int id = Save();
  if (id >= 0 && next >= 0) Load(next, false);
  return id;
}

void Page_States::Put_Back(size_t index, uint32_t page) {
  // A write to a protected page costs a fault, so one is written only when it differs;
  // an open page, or one written since the last look, costs none (and mostly differs).
  const unsigned char* from = pool_ + static_cast<size_t>(page) * kPage;
  void* live = Live(index);
  if (kind_[index] != kOpen && !mark_[index] && std::memcmp(live, from, kPage) == 0) return;
  std::memcpy(live, from, kPage);
  copied_++;
}

void Page_States::Load(int id, bool look) {
  if (look) Scan();
  if (id == current_ && id >= 0 && written_count_ == 0) return;
  const uint32_t* want = State(id);
  const uint32_t* cur = State(current_);
  // Chunks the two states do not share, then written pages in the chunks they do.
  for (size_t c = 0; c < chunks_; c++) {
    if (want[c] == cur[c]) continue;
    const uint32_t* w = Chunk(want[c]);
    const uint32_t* h = Chunk(cur[c]);
    for (size_t k = 0; k < Chunk_Length(c); k++)
      if (w[k] != h[k] || mark_[c * kChunk + k]) Put_Back(c * kChunk + k, w[k]);
  }
  for (size_t k = 0; k < written_count_; k++) {
    uint32_t i = written_[k];
    size_t c = i / kChunk;
    if (want[c] == cur[c]) Put_Back(i, Chunk(want[c])[i % kChunk]);
    mark_[i] = 0;
  }
  // The pages just put back are reported at the next look, and found equal then; a scan
  // now to spare that would cost more.
  written_count_ = 0;
  current_ = id;
  if (dropped_live_ >= 0 && dropped_live_ != id) {
    int gone = dropped_live_;
    dropped_live_ = -1;
    Drop(gone);
  }
}

void Page_States::Drop(int id) {
  if (id <= 0 || id >= max_states_ || !used_[id]) return;
  if (id == current_) {
    dropped_live_ = id;  // still what the live pages are measured against
    return;
  }
  uint32_t* st = State(id);
  for (size_t c = 0; c < chunks_; c++) Unref_Chunk(st[c], c);
  used_[id] = false;
}

void Page_States::Stop() {
  if (uffd_ >= 0 && states_ && used_ && used_[0] && current_ >= 0) Load(0);
  dropped_live_ = -1;
  Reopen_Small();
  if (uffd_ >= 0) close(uffd_);
  uffd_ = -1;
  if (pagemap_ >= 0) close(pagemap_);
  pagemap_ = -1;
  auto unmap = [](void* p, size_t n) {
    if (p) munmap(p, n);
  };
  unmap(pool_, kPoolPages * kPage);
  unmap(refs_, kPoolPages * sizeof(uint32_t));
  unmap(free_, kPoolPages * sizeof(uint32_t));
  unmap(states_, max_chunks_ * sizeof(uint32_t));
  unmap(chunk_pool_, max_chunks_ * kChunk * sizeof(uint32_t));
  unmap(chunk_refs_, max_chunks_ * sizeof(uint32_t));
  unmap(chunk_free_, max_chunks_ * sizeof(uint32_t));
  chunk_pool_ = chunk_refs_ = chunk_free_ = nullptr;
  chunks_used_ = chunk_free_count_ = 0;
  unmap(used_, static_cast<size_t>(max_states_));
  unmap(written_, written_cap_ * sizeof(uint32_t));
  unmap(mark_, pages_);
  unmap(kind_, pages_);
  unmap(open_, pages_ * sizeof(uint32_t));
  unmap(heat_, pages_ * sizeof(uint16_t));
  unmap(spans_, 2 * kMaxSpans * sizeof(uintptr_t));
  heat_ = nullptr;
  spans_ = nullptr;
  span_count_ = 0;
  looks_ = 0;
  unmap(scan_vec_, scan_vec_len_ * sizeof(Page_Region));
  pool_ = nullptr;
  refs_ = free_ = states_ = written_ = nullptr;
  used_ = nullptr;
  mark_ = kind_ = nullptr;
  open_ = nullptr;
  open_count_ = 0;
  scan_vec_ = nullptr;
  ranges_.clear();
  current_ = -1;
}
