// PNG pictures as RGB bytes, read with Node's zlib alone (8-bit greyscale, RGB, RGBA, palette; no
// interlace: what the program's shots and Chromium's screenshots are), and frames compared as the native
// reference-frame test compares them.
import { inflateSync } from 'node:zlib';
import { readFileSync } from 'node:fs';

export function decodePng(buffer) {
  const b = Buffer.isBuffer(buffer) ? buffer : readFileSync(buffer);
  if (b.readUInt32BE(0) !== 0x89504e47) throw new Error('not a PNG');
  let at = 8, width = 0, height = 0, depth = 0, type = 0, interlace = 0, palette = null;
  const idat = [];
  while (at < b.length) {
    const length = b.readUInt32BE(at), kind = b.toString('latin1', at + 4, at + 8);
    const data = b.subarray(at + 8, at + 8 + length);
    if (kind === 'IHDR') {
      width = data.readUInt32BE(0), height = data.readUInt32BE(4), depth = data[8], type = data[9], interlace = data[12];
    } else if (kind === 'PLTE') palette = data;
    else if (kind === 'IDAT') idat.push(data);
    else if (kind === 'IEND') break;
    at += 12 + length;
  }
  const channels = { 0: 1, 2: 3, 3: 1, 4: 2, 6: 4 }[type];
  if (depth !== 8 || !channels || interlace) throw new Error(`PNG of depth ${depth}, type ${type}, interlace ${interlace}: not read`);
  const raw = inflateSync(Buffer.concat(idat));
  const stride = width * channels, rows = Buffer.alloc(stride * height);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (stride + 1)], line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    const out = y * stride, up = (y - 1) * stride;
    for (let x = 0; x < stride; ++x) {
      const a = x >= channels ? rows[out + x - channels] : 0, c0 = y > 0 ? rows[up + x] : 0;
      const c = y > 0 && x >= channels ? rows[up + x - channels] : 0;
      let v = line[x];
      if (filter === 1) v += a;
      else if (filter === 2) v += c0;
      else if (filter === 3) v += (a + c0) >> 1;
      else if (filter === 4) {
        const p = a + c0 - c, pa = Math.abs(p - a), pb = Math.abs(p - c0), pc = Math.abs(p - c);
        v += pa <= pb && pa <= pc ? a : pb <= pc ? c0 : c;
      }
      rows[out + x] = v & 255;
    }
  }
  const rgb = Buffer.alloc(width * height * 3);
  for (let i = 0; i < width * height; ++i) {
    for (let k = 0; k < 3; ++k) {
      if (type === 3) rgb[i * 3 + k] = palette[rows[i] * 3 + k];
      else rgb[i * 3 + k] = channels < 3 ? rows[i * channels] : rows[i * channels + k];
    }
  }
  return { width, height, rgb };
}

// Mean difference per channel (in 1/255) and the share of pixels with a channel off by more than 4/255.
export function compareFrames(a, b) {
  if (a.width !== b.width || a.height !== b.height) throw new Error(`${a.width}x${a.height} against ${b.width}x${b.height}`);
  const pixels = a.width * a.height, mean = [0, 0, 0];
  let off = 0;
  for (let i = 0; i < pixels; ++i) {
    let worst = 0;
    for (let k = 0; k < 3; ++k) {
      const d = Math.abs(a.rgb[i * 3 + k] - b.rgb[i * 3 + k]);
      mean[k] += d;
      worst = Math.max(worst, d);
    }
    if (worst > 4) ++off;
  }
  return { mean: mean.map((m) => m / pixels), offShare: off / pixels };
}

// The reference frames' allowance: at most 0.5/255 mean per channel, at most 0.1 % of pixels off by more than 4.
export function withinTolerance(d, offShare = 0.001) { return Math.max(...d.mean) <= 0.5 && d.offShare <= offShare; }
