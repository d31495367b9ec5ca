// Reads a WARC file with node-warc and prints one JSON line per record:
// its type, target URI, content length, profile and the record it refers to.
//
// node-warc 3.3.1 on Node 20 ends every file with ERR_MULTIPLE_CALLBACK from
// its stream transform's flush (it calls back twice at the end of input, for
// any WARC file, after the last record is delivered); that one error at the
// end is taken as the end of input. The caller counts the records.
const { AutoWARCParser } = require('node-warc');

const parser = new AutoWARCParser(process.argv[2]);
let finished = false;
function finish(code) {
  if (finished) return;
  finished = true;
  process.exitCode = code;
}
parser.on('record', (record) => {
  console.log(JSON.stringify({
    type: record.warcType,
    target: record.warcTargetURI || null,
    length: Number(record.warcContentLength),
    profile: record.warcProfile || null,
    refers_to: record.warcRefersTo || null,
  }));
});
parser.on('done', () => finish(0));
parser.on('error', (error) => {
  if (error && error.code === 'ERR_MULTIPLE_CALLBACK') return finish(0);
  console.error(error);
  finish(1);
});
parser.start();
