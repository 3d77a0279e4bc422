/*
 * Answers HTTP requests with files from one folder. A request target is first turned into a
 * relative path by text rules alone, then resolved on disk and refused if symbolic links lead it
 * out of the root. The bytes come from an in-memory cache that is checked against the file's size
 * and modification time, and compressible types are gzipped when the client accepts it. The cache
 * is shared between threads under a mutex; the bodies are immutable shared strings, so an answer
 * can keep one after its entry is replaced.
 */
#include "server/site/site_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <array>
#include <cctype>
#include <vector>

namespace tts::site {
namespace fs = std::filesystem;

namespace {

// Larger files are refused: a page's assets are a few megabytes.
constexpr uintmax_t kMaxFile = 512u << 20;
// Smaller files gain nothing worth a second ETag from compression.
constexpr uintmax_t kMinGzip = 1024;

struct Type {
  std::string_view extension;
  const char* type;
  bool compressible;
};
constexpr std::array<Type, 14> kTypes{{
    {".html", "text/html; charset=utf-8", true},
    {".js", "text/javascript; charset=utf-8", true},
    {".mjs", "text/javascript; charset=utf-8", true},
    {".wasm", "application/wasm", true},
    {".data", "application/octet-stream", true},
    {".css", "text/css; charset=utf-8", true},
    {".json", "application/json", true},
    {".jsonl", "text/plain; charset=utf-8", true},
    {".txt", "text/plain; charset=utf-8", true},
    {".map", "application/json", true},
    {".svg", "image/svg+xml", true},
    {".png", "image/png", false},
    {".ico", "image/x-icon", false},
    {".webmanifest", "application/manifest+json", true},
}};

// Compares the end of the name, case and all. The name must be longer than the extension, so a
// file called just ".js" has no type; null tells the callers to fall back to
// application/octet-stream and not to compress.
const Type* FindType(std::string_view name) {
  for (const auto& t : kTypes) {
    if (name.size() > t.extension.size() &&
        name.substr(name.size() - t.extension.size()) == t.extension)
      return &t;
  }
  return nullptr;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::shared_ptr<const std::string> Gzip(const std::string& in) {
  z_stream z{};
  // 15 + 16: a gzip wrapper rather than zlib's.
  if (deflateInit2(&z, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) return nullptr;
  // deflateBound gives the worst-case size, so a single deflate call with Z_FINISH can end the
  // stream. The casts to uInt below hold because ReadRegular admits at most 512 MiB.
  std::string out(deflateBound(&z, in.size()), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  z.avail_in = static_cast<uInt>(in.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  int rc = deflate(&z, Z_FINISH);
  size_t written = z.total_out;
  deflateEnd(&z);
  if (rc != Z_STREAM_END) return nullptr;
  out.resize(written);
  return std::make_shared<const std::string>(std::move(out));
}

// Reads a regular file whole; false when it is not one or cannot be read.
bool ReadRegular(const fs::path& path, std::string* out, struct stat* st) {
  // O_NOFOLLOW refuses a path whose last part has become a symbolic link since it was resolved.
  // The checks use fstat on the open descriptor, so they describe the very file that is read.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  bool ok =
      fstat(fd, st) == 0 && S_ISREG(st->st_mode) && static_cast<uintmax_t>(st->st_size) <= kMaxFile;
  if (ok) {
    out->resize(static_cast<size_t>(st->st_size));
    size_t done = 0;
    while (ok && done < out->size()) {
      ssize_t n = ::read(fd, out->data() + done, out->size() - done);
      // Zero means the file shrank after fstat; the read then fails as a whole rather than give a
      // body padded with NULs.
      if (n <= 0)
        ok = false;
      else
        done += static_cast<size_t>(n);
    }
  }
  ::close(fd);
  return ok;
}

HttpResponse Refuse(int status, const char* text) {
  return TextResponse(status, text);
}

}  // namespace

const char* ContentType(std::string_view name) {
  const Type* t = FindType(name);
  return t ? t->type : "application/octet-stream";
}

bool AcceptsGzip(std::string_view field) {
  while (!field.empty()) {
    size_t comma = field.find(',');
    std::string_view item = field.substr(0, comma);
    field = comma == std::string_view::npos ? std::string_view() : field.substr(comma + 1);
    size_t semi = item.find(';');
    std::string_view token = item.substr(0, semi);
    while (!token.empty() && token.front() == ' ') token.remove_prefix(1);
    while (!token.empty() && token.back() == ' ') token.remove_suffix(1);
    if (token != "gzip" && token != "*") continue;
    if (semi == std::string_view::npos) return true;
    std::string_view params = item.substr(semi + 1);
    size_t q = params.find("q=");
    if (q == std::string_view::npos) return true;
    std::string_view value = params.substr(q + 2);
    // q=0, q=0.0, q=0.000 refuse; anything else accepts.
    bool zero = !value.empty() && value[0] == '0';
    // Looks for a digit that makes q non-zero: "0.05" passes '.' and '0', then '5' clears the flag
    // and gzip is accepted; "0.0" ends with it still set.
    for (size_t i = 1; zero && i < value.size() && value[i] != ' '; ++i)
      zero = value[i] == '.' || value[i] == '0';
    if (!zero) return true;
    // A refused "*" does not decide: in "*;q=0, gzip" the next item still accepts.
    if (token == "gzip") return false;
  }
  return false;
}

std::optional<std::string> TargetPath(std::string_view target, int* status) {
  *status = 400;
  target = target.substr(0, target.find('?'));
  target = target.substr(0, target.find('#'));
  if (target.empty() || target[0] != '/') return std::nullopt;
  std::string decoded;
  for (size_t i = 0; i < target.size(); ++i) {
    char c = target[i];
    if (c == '%') {
      // Both digits must lie inside the target, so "%4" at its end is refused. "%41" gives 4 * 16
      // + 1 = 65, the letter A.
      int hi = i + 2 < target.size() ? HexValue(target[i + 1]) : -1;
      int lo = hi >= 0 ? HexValue(target[i + 2]) : -1;
      if (lo < 0) return std::nullopt;
      c = static_cast<char>(hi * 16 + lo);
      i += 2;
    }
    // A NUL ends a C path early; a backslash is a separator elsewhere.
    if (c == '\0' || c == '\\') return std::nullopt;
    decoded.push_back(c);
  }
  // Splitting works on the decoded text, so "%2e%2e" and "%2F" are judged like the plain
  // characters. Empty segments vanish: "/a//b" gives "a/b".
  std::string path;
  size_t start = 1;
  while (start <= decoded.size()) {
    size_t slash = decoded.find('/', start);
    if (slash == std::string::npos) slash = decoded.size();
    std::string_view segment(decoded.data() + start, slash - start);
    start = slash + 1;
    if (segment.empty()) continue;
    // "." and ".." climb; other names starting with a dot are hidden files.
    if (segment[0] == '.') {
      *status = segment == "." || segment == ".." ? 400 : 404;
      return std::nullopt;
    }
    if (!path.empty()) path += '/';
    path += segment;
  }
  // "/" gives "index.html" and "/docs/" gives "docs/index.html"; "/docs" stays "docs", which
  // Answer refuses with 404 if it is a folder.
  if (path.empty() || decoded.back() == '/') path += path.empty() ? "index.html" : "/index.html";
  *status = 200;
  return path;
}

std::unique_ptr<Site> Site::Open(const fs::path& root, std::string* error) {
  std::error_code ec;
  // The root is made canonical once because Answer compares canonical file paths with it as text.
  fs::path canonical = fs::canonical(root, ec);
  if (ec || !fs::is_directory(canonical, ec)) {
    *error = "the site folder " + root.string() + " is not a readable folder";
    return nullptr;
  }
  return std::unique_ptr<Site>(new Site(canonical));
}

HttpResponse Site::Answer(const HttpRequest& request) {
  int status = 0;
  auto relative = TargetPath(request.target, &status);
  HttpResponse res;
  if (!relative) {
    res = status == 404 ? Refuse(404, "not found\n") : Refuse(400, "bad path\n");
  } else {
    std::error_code ec;
    fs::path real = fs::canonical(root_ / *relative, ec);
    std::string key = real.string();
    // With the root /srv/site, the path /srv/site-old/a shares the prefix but has '-' where a '/'
    // is needed, so it is refused.
    const std::string& base = root_.string();
    if (ec) {
      res = Refuse(404, "not found\n");
    } else if (key.size() <= base.size() || key.compare(0, base.size(), base) != 0 ||
               key[base.size()] != '/') {
      // A symbolic link inside the folder that points out of it.
      res = Refuse(403, "outside the site\n");
    } else {
      const Type* type = FindType(key);
      bool want_gzip = type && type->compressible && AcceptsGzip(request.accept_encoding);
      Cached entry;
      struct stat st {};
      bool have = false;
      {
        // The entry is copied out and the lock dropped, so reading and compressing a file do not
        // hold up other requests. Two threads may then do the same work, and the later one's entry
        // stays.
        std::lock_guard lock(mutex_);
        auto it = cache_.find(key);
        if (it != cache_.end() && ::stat(key.c_str(), &st) == 0 &&
            static_cast<uintmax_t>(st.st_size) == it->second.size &&
            st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec == it->second.mtime_ns) {
          entry = it->second;
          have = true;
        }
      }
      if (!have) {
        std::string bytes;
        if (ReadRegular(real, &bytes, &st)) {
          entry.size = static_cast<uintmax_t>(st.st_size);
          entry.mtime_ns = st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec;
          entry.body = std::make_shared<const std::string>(std::move(bytes));
          have = true;
        }
      }
      if (!have) {
        res = Refuse(404, "not found\n");
      } else {
        // Compressed once per version of the file, on first demand.
        if (want_gzip && !entry.gzip_tried) {
          // Set even when the file is too small or compression fails or gains nothing, so that
          // later requests for the same version need not try again.
          entry.gzip_tried = true;
          if (entry.body->size() >= kMinGzip) {
            auto z = Gzip(*entry.body);
            if (z && z->size() < entry.body->size()) entry.gzipped = std::move(z);
          }
        }
        {
          std::lock_guard lock(mutex_);
          cache_[key] = entry;
        }
        bool gz = want_gzip && entry.gzipped;
        char tag[64];
        // Size and time in hex: 4096 bytes and 255 ns give "1000-ff", or "1000-ff-gz" for the
        // compressed form, whose bytes differ and so need a tag of their own.
        std::snprintf(tag, sizeof tag, "\"%jx-%llx%s\"", entry.size,
                      static_cast<unsigned long long>(entry.mtime_ns), gz ? "-gz" : "");
        res.content_type = type ? type->type : "application/octet-stream";
        res.headers.emplace_back("ETag", tag);
        // The build's file names carry no version: the browser keeps them but asks again
        // (a 304 when unchanged) on every load.
        res.headers.emplace_back("Cache-Control", "no-cache");
        // Sent with the plain form as well, so that a shared cache does not hand one client's
        // encoding to another that cannot read it.
        if (type && type->compressible) res.headers.emplace_back("Vary", "Accept-Encoding");
        if (!request.if_none_match.empty() &&
            (request.if_none_match == "*" ||
             request.if_none_match.find(tag) != std::string_view::npos)) {
          res.status = 304;
        } else {
          res.body = gz ? entry.gzipped : entry.body;
          if (gz) res.headers.emplace_back("Content-Encoding", "gzip");
        }
      }
    }
  }
  // Cross-origin isolation, so that the page may use threads (SharedArrayBuffer); the page
  // calls the game servers through CORS, which isolation allows.
  res.headers.emplace_back("Cross-Origin-Opener-Policy", "same-origin");
  res.headers.emplace_back("Cross-Origin-Embedder-Policy", "require-corp");
  res.headers.emplace_back("Cross-Origin-Resource-Policy", "same-origin");
  res.headers.emplace_back("X-Content-Type-Options", "nosniff");
  return res;
}

}  // namespace tts::site
