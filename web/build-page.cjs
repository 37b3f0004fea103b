// SPDX-License-Identifier: MIT
// Puts the page together at build time, from the program as emscripten
// built it and from the program's source:
//
//   - PAGE/pointer-by-value.js: emscripten's script, followed by the
//     WebAssembly itself (compressed, and in base64, since a page opened
//     from disk cannot fetch it) and, for each function compiled from the source, where its
//     code lies in the WebAssembly and which source line each stretch of it
//     comes from (from the build's source map). The page finds the line in
//     progress from the stack of the running program with it.
//   - PAGE/index.html: TEMPLATE, with the source, the very file compiled,
//     one list item a line, coloured by Prism.
//
// Usage: node build-page.cjs TEMPLATE SOURCE PROGRAM_JS WASM MAP PAGE
// Needs prismjs (NODE_PATH).
'use strict';

const fs = require('fs');
const path = require('path');
const zlib = require('zlib');

const [template, source, programJs, wasm, map, page] = process.argv.slice(2);
if (!page) {
    console.error('usage: node build-page.cjs TEMPLATE SOURCE PROGRAM_JS WASM MAP PAGE');
    process.exit(2);
}

// --- Where each function's code lies -----------------------------------------

function readLeb(bytes, at) {
    let value = 0;
    let shift = 0;
    for (;;) {
        const byte = bytes[at++];
        value += (byte & 0x7f) * 2 ** shift;
        shift += 7;
        if ((byte & 0x80) === 0) {
            return {value, at};
        }
    }
}

// The body of each function the module defines, by function index (the
// index a stack trace gives, which counts the imported functions first):
// its first byte and the byte after its last, as offsets in the module,
// which is how both the source map and stack traces count.
function functionBodies(bytes) {
    const imported = WebAssembly.Module.imports(new WebAssembly.Module(bytes))
        .filter((entry) => entry.kind === 'function').length;
    const bodies = new Map();
    for (let at = 8; at < bytes.length;) {
        const id = bytes[at++];
        const size = readLeb(bytes, at);
        if (id === 10) {
            let cursor = readLeb(bytes, size.at);
            const count = cursor.value;
            for (let n = 0; n < count; ++n) {
                const body = readLeb(bytes, cursor.at);
                bodies.set(imported + n, {start: body.at, end: body.at + body.value});
                cursor = {at: body.at + body.value};
            }
        }
        at = size.at + size.value;
    }
    return bodies;
}

// --- Which line each stretch of code comes from ------------------------------

const BASE64 = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/';

function decodeVlq(segment) {
    const values = [];
    let value = 0;
    let shift = 0;
    for (const character of segment) {
        const digit = BASE64.indexOf(character);
        value += (digit & 31) << shift;
        if (digit & 32) {
            shift += 5;
        } else {
            values.push(value & 1 ? -(value >> 1) : value >> 1);
            value = 0;
            shift = 0;
        }
    }
    return values;
}

// [offset, line] for each place the source map ties to the source file,
// in the order of the code.
function sourceRows(sourceMap, file) {
    const wanted = sourceMap.sources.findIndex((name) => name === file || name.endsWith(`/${file}`));
    if (wanted < 0) {
        throw new Error(`the source map names no ${file}; it names ${sourceMap.sources.slice(0, 5)}…`);
    }
    const rows = [];
    let offset = 0;
    let sourceIndex = 0;
    let line = 0;
    for (const segment of sourceMap.mappings.split(',')) {
        if (!segment) {
            continue;
        }
        const fields = decodeVlq(segment);
        offset += fields[0];
        if (fields.length >= 4) {
            sourceIndex += fields[1];
            line += fields[2];
            if (sourceIndex === wanted) {
                rows.push([offset, line + 1]);
            }
        }
    }
    return rows;
}

const bytes = fs.readFileSync(wasm);
const bodies = functionBodies(bytes);
const rows = sourceRows(JSON.parse(fs.readFileSync(map, 'utf8')), 'src/pointer_by_value.cpp');
const functions = {};
for (const [index, body] of bodies) {
    const own = rows.filter(([offset]) => offset >= body.start && offset < body.end);
    if (own.length > 0) {
        functions[index] = {start: body.start, end: body.end, rows: own};
    }
}
if (Object.keys(functions).length < 2) {
    throw new Error('the source map ties fewer than two functions (main and testfunc) to the source');
}

fs.writeFileSync(path.join(page, 'pointer-by-value.js'),
                 `${fs.readFileSync(programJs, 'utf8')}
// Added by web/build-page.cjs: the WebAssembly, compressed with gzip, and
// where the code of each function compiled from the source lies in it, with
// the source line of each stretch ([offset, line], offsets counted from the
// module's start).
var programWasm = '${zlib.gzipSync(bytes, {level: 9}).toString('base64')}';
var programLines = ${JSON.stringify(functions)};
`);

// --- The source, coloured ----------------------------------------------------

const Prism = require('prismjs');
require('prismjs/components/prism-c');
require('prismjs/components/prism-cpp');

// Splits Prism's HTML into lines, closing the spans still open at each line
// end and opening them again on the next line.
function htmlLines(html) {
    const lines = [];
    const open = [];
    let current = '';
    for (const piece of html.split(/(<span[^>]*>|<\/span>|\n)/)) {
        if (piece === '\n') {
            lines.push(current + '</span>'.repeat(open.length));
            current = open.join('');
        } else if (piece.startsWith('<span')) {
            open.push(piece);
            current += piece;
        } else if (piece === '</span>') {
            open.pop();
            current += piece;
        } else {
            current += piece;
        }
    }
    lines.push(current);
    return lines;
}

const text = fs.readFileSync(source, 'utf8').replace(/\n$/, '');
const listing = htmlLines(Prism.highlight(text, Prism.languages.cpp, 'cpp'))
    .map((line, index) => `<li id="line-${index + 1}"><code>${line}</code></li>`)
    .join('\n');
const html = fs.readFileSync(template, 'utf8');
if (!html.includes('<!-- source -->')) {
    throw new Error(`${template} has no <!-- source --> to put the source in`);
}
fs.writeFileSync(path.join(page, 'index.html'), html.replace('<!-- source -->', listing));
