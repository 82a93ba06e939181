// Extracts a RAR archive with node-unrar-js (the reference extractor built to WebAssembly) and
// compares members with files on disk.
// Usage: node unrar_check.js ARCHIVE PASSWORD NAME=FILE...
// Prints "ok" when every named member matches, else the first problem; exit status 0/1.
const fs = require('fs');
const unrar = require('node-unrar-js');

(async () => {
  const [archive, password, ...pairs] = process.argv.slice(2);
  const data = Uint8Array.from(fs.readFileSync(archive)).buffer;
  const extractor = await unrar.createExtractorFromData({ data, password });
  const names = [...extractor.getFileList().fileHeaders].map(h => h.name);
  const files = [...extractor.extract({}).files];
  for (const pair of pairs) {
    const [name, file] = pair.split('=');
    if (!names.includes(name)) throw new Error('not listed: ' + name);
    const got = files.find(f => f.fileHeader.name === name);
    if (!got || !got.extraction) throw new Error('not extracted: ' + name);
    if (Buffer.compare(Buffer.from(got.extraction), fs.readFileSync(file)) !== 0) {
      throw new Error('bytes differ: ' + name);
    }
  }
  console.log('ok');
})().catch(e => {
  console.log(e.reason || e.message || String(e));
  process.exit(1);
});
