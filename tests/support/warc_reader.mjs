// Reads web archives with warcio.js, the outside reader the archive tests
// check Quarrow's files against. Run with node, warcio's folder in NODE_PATH
// terms given as the first argument:
//   node warc_reader.mjs NODE_DIR records FILE...
//     one JSON line per record: its WARC fields, where it lies, its block
//     digest as recomputed here, and for http records the status or request
//     line
//   node warc_reader.mjs NODE_DIR replay URL OUT FILE...
//     the content of URL's response as a replay tool serves it (chunks
//     joined, gzip decoded, by warcio's reader) written to OUT
import { createHash } from "node:crypto";
import { createReadStream, writeFileSync } from "node:fs";
import { createRequire } from "node:module";
import path from "node:path";

const [nodeDir, mode, ...rest] = process.argv.slice(2);
const require = createRequire(path.join(nodeDir, "node_modules", "x.js"));
const { WARCParser } = require("warcio");

const alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";
function base32(bytes) {
  let out = "", buffer = 0, bits = 0;
  for (const byte of bytes) {
    buffer = (buffer << 8) | byte;
    bits += 8;
    while (bits >= 5) {
      out += alphabet[(buffer >>> (bits - 5)) & 31];
      bits -= 5;
    }
  }
  if (bits > 0) out += alphabet[(buffer << (5 - bits)) & 31];
  return out;
}
const sha1 = (bytes) => "sha1:" + base32(createHash("sha1").update(bytes).digest());

async function records(files) {
  for (const file of files) {
    const parser = new WARCParser(createReadStream(file), { parseHttp: false });
    for await (const record of parser) {
      const block = await record.readFully(false);
      const text = Buffer.from(block).toString("latin1");
      const h = (name) => record.warcHeader(name) ?? "";
      const line = {
        file: path.basename(file),
        offset: parser.offset,
        length: parser.recordLength,
        type: record.warcType,
        id: h("WARC-Record-ID"),
        uri: h("WARC-Target-URI"),
        date: h("WARC-Date"),
        ip: h("WARC-IP-Address"),
        concurrentTo: h("WARC-Concurrent-To"),
        profile: h("WARC-Profile"),
        refersToUri: h("WARC-Refers-To-Target-URI"),
        contentType: h("Content-Type"),
        blockDigest: h("WARC-Block-Digest"),
        payloadDigest: h("WARC-Payload-Digest"),
        computedBlockDigest: sha1(block),
        blockLength: block.length,
        firstLine: text.slice(0, Math.max(0, text.indexOf("\r\n"))),
        block: block.length <= 65536 ? Buffer.from(block).toString("base64") : "",
      };
      console.log(JSON.stringify(line));
    }
  }
}

async function replay(url, out, files) {
  for (const file of files) {
    for await (const record of WARCParser.iterRecords(createReadStream(file))) {
      if (record.warcType !== "response" || record.warcTargetURI !== url) {
        await record.skipFully();
        continue;
      }
      writeFileSync(out, await record.readFully(true));
      return;
    }
  }
  console.error("no response for " + url);
  process.exit(1);
}

if (mode === "records") await records(rest);
else if (mode === "replay") await replay(rest[0], rest[1], rest.slice(2));
else {
  console.error("usage: warc_reader.mjs NODE_DIR records|replay ...");
  process.exit(2);
}
