// Just enough PNG for comparing screenshots: 8-bit grey, RGB, palette and RGBA images without
// interlacing in, RGB images out.
import zlib from 'node:zlib';
import fs from 'node:fs';

const CRC_TABLE = (() => {
  const t = new Uint32Array(256);
  for (let n = 0; n < 256; n++) {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    t[n] = c >>> 0;
  }
  return t;
})();

function crc32(buf) {
  let c = 0xffffffff;
  for (const b of buf) c = CRC_TABLE[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

// {width, height, rgb: Uint8Array(width * height * 3)}; alpha is composed over black.
export function decodePng(bytes) {
  const sig = [137, 80, 78, 71, 13, 10, 26, 10];
  if (bytes.length < 8 || sig.some((v, i) => bytes[i] !== v)) throw new Error('not a PNG');
  let pos = 8;
  let width = 0, height = 0, depth = 0, type = 0, interlace = 0, palette = null;
  const idat = [];
  while (pos + 8 <= bytes.length) {
    const len = bytes.readUInt32BE(pos);
    const kind = bytes.toString('latin1', pos + 4, pos + 8);
    const data = bytes.subarray(pos + 8, pos + 8 + len);
    if (kind === 'IHDR') {
      width = data.readUInt32BE(0);
      height = data.readUInt32BE(4);
      [depth, type] = [data[8], data[9]];
      interlace = data[12];
    } else if (kind === 'PLTE') palette = data;
    else if (kind === 'IDAT') idat.push(data);
    else if (kind === 'IEND') break;
    pos += 12 + len;
  }
  const channels = { 0: 1, 2: 3, 3: 1, 4: 2, 6: 4 }[type];
  if (depth !== 8 || interlace !== 0 || !channels || (type === 3 && !palette))
    throw new Error(`unsupported PNG (depth ${depth}, type ${type}, interlace ${interlace})`);
  const raw = zlib.inflateSync(Buffer.concat(idat));
  const stride = width * channels;
  if (raw.length < height * (stride + 1)) throw new Error('PNG data too short');
  const px = Buffer.alloc(height * stride);
  for (let y = 0; y < height; y++) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    const out = px.subarray(y * stride, (y + 1) * stride);
    const prev = y > 0 ? px.subarray((y - 1) * stride, y * stride) : null;
    for (let i = 0; i < stride; i++) {
      const a = i >= channels ? out[i - channels] : 0;
      const b = prev ? prev[i] : 0;
      const c = prev && i >= channels ? prev[i - channels] : 0;
      let v = line[i];
      if (filter === 1) v += a;
      else if (filter === 2) v += b;
      else if (filter === 3) v += (a + b) >> 1;
      else if (filter === 4) {
        const p = a + b - c;
        const pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
        v += pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      } else if (filter !== 0) throw new Error(`bad PNG filter ${filter}`);
      out[i] = v & 0xff;
    }
  }
  const rgb = new Uint8Array(width * height * 3);
  for (let i = 0; i < width * height; i++) {
    let r, g, b, alpha = 255;
    const s = i * channels;
    if (type === 0) r = g = b = px[s];
    else if (type === 4) [r, g, b, alpha] = [px[s], px[s], px[s], px[s + 1]];
    else if (type === 3) [r, g, b] = [palette[px[s] * 3], palette[px[s] * 3 + 1], palette[px[s] * 3 + 2]];
    else [r, g, b] = [px[s], px[s + 1], px[s + 2]];
    if (type === 6) alpha = px[s + 3];
    rgb[i * 3] = (r * alpha) / 255;
    rgb[i * 3 + 1] = (g * alpha) / 255;
    rgb[i * 3 + 2] = (b * alpha) / 255;
  }
  return { width, height, rgb };
}

export function encodePng({ width, height, rgb }) {
  const chunk = (kind, data) => {
    const head = Buffer.alloc(8);
    head.writeUInt32BE(data.length, 0);
    head.write(kind, 4, 'latin1');
    const crc = Buffer.alloc(4);
    crc.writeUInt32BE(crc32(Buffer.concat([head.subarray(4), data])), 0);
    return Buffer.concat([head, data, crc]);
  };
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(width, 0);
  ihdr.writeUInt32BE(height, 4);
  ihdr[8] = 8;
  ihdr[9] = 2;
  const raw = Buffer.alloc(height * (width * 3 + 1));
  for (let y = 0; y < height; y++)
    Buffer.from(rgb.buffer, rgb.byteOffset + y * width * 3, width * 3).copy(raw, y * (width * 3 + 1) + 1);
  return Buffer.concat([
    Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]),
    chunk('IHDR', ihdr),
    chunk('IDAT', zlib.deflateSync(raw)),
    chunk('IEND', Buffer.alloc(0)),
  ]);
}

export const readPng = (file) => decodePng(fs.readFileSync(file));

// Mean absolute difference per channel (0..255) and the share of pixels whose largest
// channel difference is over `off`; `diff` shows those pixels in red over a darkened `a`.
export function comparePng(a, b, off = 48) {
  if (a.width !== b.width || a.height !== b.height)
    return { sameSize: false, mean: 255, offShare: 1, diff: null };
  let sum = 0, offCount = 0;
  const n = a.width * a.height;
  const diff = new Uint8Array(n * 3);
  for (let i = 0; i < n; i++) {
    let worst = 0;
    for (let c = 0; c < 3; c++) {
      const d = Math.abs(a.rgb[i * 3 + c] - b.rgb[i * 3 + c]);
      sum += d;
      worst = Math.max(worst, d);
    }
    const isOff = worst > off;
    if (isOff) offCount++;
    const grey = (a.rgb[i * 3] + a.rgb[i * 3 + 1] + a.rgb[i * 3 + 2]) / 12;
    diff[i * 3] = isOff ? 255 : grey;
    diff[i * 3 + 1] = isOff ? 0 : grey;
    diff[i * 3 + 2] = isOff ? 0 : grey;
  }
  return {
    sameSize: true,
    mean: sum / (n * 3),
    offShare: offCount / n,
    diff: { width: a.width, height: a.height, rgb: diff },
  };
}
