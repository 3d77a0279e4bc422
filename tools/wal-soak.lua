-- wrk script of tools/wal-soak: every request a new, valid play log, made on the fly so
-- that a run of any length needs no file of documents. Each wrk thread owns the players
-- whose uid is its number modulo the thread count, and raises their score by one with
-- each run, as a player beating their own best would.
-- args: check prefix, number of players, number of wrk threads [, first point [, "selftest"]]
-- (a later run on the same database starts past the points of the earlier ones).
local bit = require("bit")
local band, bor, bxor, bnot, rol, tobit = bit.band, bit.bor, bit.bxor, bit.bnot, bit.rol, bit.tobit
local byte, char, format = string.byte, string.char, string.format

local K = {}
for i = 0, 63 do K[i] = tobit(math.floor(math.abs(math.sin(i + 1)) * 4294967296)) end
local S = {7, 12, 17, 22, 5, 9, 14, 20, 4, 11, 16, 23, 6, 10, 15, 21}

local function md5(msg)
  local len = #msg
  msg = msg .. "\128" .. string.rep("\0", (55 - len) % 64)
  local bits = len * 8
  for i = 0, 7 do msg = msg .. char(math.floor(bits / 2 ^ (8 * i)) % 256) end
  local a0, b0, c0, d0 = tobit(0x67452301), tobit(0xefcdab89), tobit(0x98badcfe), tobit(0x10325476)
  local M = {}
  for chunk = 1, #msg, 64 do
    for i = 0, 15 do
      local p = chunk + 4 * i
      local w0, w1, w2, w3 = byte(msg, p, p + 3)
      M[i] = bor(w0, bit.lshift(w1, 8), bit.lshift(w2, 16), bit.lshift(w3, 24))
    end
    local a, b, c, d = a0, b0, c0, d0
    for i = 0, 63 do
      local f, g
      if i < 16 then
        f, g = bor(band(b, c), band(bnot(b), d)), i
      elseif i < 32 then
        f, g = bor(band(d, b), band(bnot(d), c)), (5 * i + 1) % 16
      elseif i < 48 then
        f, g = bxor(b, c, d), (3 * i + 5) % 16
      else
        f, g = bxor(c, bor(b, bnot(d))), (7 * i) % 16
      end
      local s = S[math.floor(i / 16) * 4 + i % 4 + 1]
      f = tobit(f + a + K[i] + M[g])
      a, d, c = d, c, b
      b = tobit(b + rol(f, s))
    end
    a0, b0, c0, d0 = tobit(a0 + a), tobit(b0 + b), tobit(c0 + c), tobit(d0 + d)
  end
  return bit.tohex(bit.bswap(a0)) .. bit.tohex(bit.bswap(b0)) .. bit.tohex(bit.bswap(c0)) ..
           bit.tohex(bit.bswap(d0))
end

local count = 0
function setup(thread)
  count = count + 1
  thread:set("tid", count)
end

local prefix, players, mine, next_uid, bump, first = "", 0, {}, 0, {}, 0

function init(args)
  prefix, players = args[1], tonumber(args[2])
  local nthreads = tonumber(args[3])
  first = tonumber(args[4] or "0")
  for u = tid, players, nthreads do mine[#mine + 1] = u end
  if args[5] == "selftest" then
    assert(md5("") == "d41d8cd98f00b204e9800998ecf8427e", "md5 of nothing")
    assert(md5("The quick brown fox jumps over the lazy dog") ==
             "9e107d9d372bb6826bd81d3542a419d6", "md5 of a sentence")
    assert(md5(string.rep("x", 100)) == "aed563ecafb4bcc5654c597a421547b2", "md5 of two blocks")
  end
end

local function enc(s)
  return (s:gsub("[^%w%-%._~]", function(c) return format("%%%02X", byte(c)) end))
end

-- The seeded base score of a player (tools/wal-soak seeds the same).
local function base(u) return (u * 7919) % 100000 end

function request()
  next_uid = next_uid % #mine + 1
  local u = mine[next_uid]
  local k = (bump[u] or first) + 1
  bump[u] = k
  local score, m, s = base(u) + k, u % 4, u % 5
  local check = md5(prefix .. u .. "," .. k .. score .. "," .. m .. s)
  local doc = '{"type":"log_play","uid":' .. u .. ',"point":' .. k .. ',"score":' .. score ..
                ',"stage_m":' .. m .. ',"stage_s":' .. s .. ',"m":"' .. check .. '"}'
  return wrk.format("GET", "/json/save?j=" .. enc(doc))
end
