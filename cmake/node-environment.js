// SPDX-License-Identifier: MIT
// Linked into the programs built for Node.js (--pre-js): they see the
// process's environment, as a native program does, rather than
// emscripten's few made-up variables.
Module['preRun'] = [function () {
    Object.assign(ENV, process.env);
}];
