// node powershell-syntax.cjs <parser dir> <file.ps1>: parses the file with tree-sitter's
// PowerShell grammar (installed into <parser dir> by scripts/install-deps) and prints every
// syntax error as "line:column: ..."; exit status 1 when there is one, 0 and "syntax ok" when not.
'use strict';
// The grammar's WebAssembly is large: V8's optimising compiler would take seconds on it for a
// parse of milliseconds.
require('v8').setFlagsFromString('--liftoff-only');
const fs = require('fs');
const path = require('path');
const [dir, file] = process.argv.slice(2);
// The packages as installed there, found the way a script in that folder would find them.
const local = require('module').createRequire(path.join(path.resolve(dir), 'index.js'));
const { Parser, Language } = local('web-tree-sitter');

(async () => {
  await Parser.init();
  const grammar = local.resolve('tree-sitter-powershell/tree-sitter-powershell.wasm');
  const parser = new Parser();
  parser.setLanguage(await Language.load(grammar));
  const tree = parser.parse(fs.readFileSync(file, 'utf8'));
  const errors = [];
  // Only a tree with an error is walked (walking every node is slow through WebAssembly).
  const visit = (node) => {
    if (!node.hasError && !node.isMissing) return;
    if (node.isError || node.isMissing) {
      const at = `${node.startPosition.row + 1}:${node.startPosition.column + 1}`;
      errors.push(`${at}: ${node.isMissing ? 'missing ' + node.type : 'unexpected ' + JSON.stringify(node.text.slice(0, 40))}`);
    }
    for (const child of node.children) visit(child);
  };
  visit(tree.rootNode);
  if (errors.length > 0) {
    console.log(errors.join('\n'));
    process.exit(1);
  }
  console.log('syntax ok');
})().catch((error) => {
  console.log(String(error));
  process.exit(2);
});
