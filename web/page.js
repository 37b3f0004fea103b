// SPDX-License-Identifier: MIT
// Runs the program in a terminal drawn by xterm.js, as it would run at a
// console: what it writes reaches the terminal byte for byte, and what the
// person types is echoed and edited there, and handed to the program a
// line at a time, when they press Enter. Beside it, the picture shows this
// run's addresses, each part as its line is printed.
(function () {
    'use strict';

    var terminal = new Terminal({
        rows: 25,
        cols: 80,
        // The program ends its lines with a line feed alone; a terminal
        // driver would add the carriage return.
        convertEol: true,
        fontFamily: '"DejaVu Sans Mono", "Liberation Mono", Menlo, Consolas, monospace',
        fontSize: 15,
    });
    terminal.open(document.getElementById('terminal'));
    // The screen, for the tests and the curious.
    window.terminal = terminal;

    var statusLine = document.getElementById('status');
    var runAgain = document.getElementById('run-again');
    var encoder = new TextEncoder();
    var END_OF_INPUT = new Uint8Array(0);

    // One run: the line being typed, what was typed and not yet read (a
    // chunk of no bytes is the end of input), the read waiting for it, and
    // what the program has written to standard output.
    var run = null;

    var messages = {
        before: /\n Before testfunc {6}newptr is: (0x[0-9a-f]+)\n/,
        inside: /\n inside fuct newptr is: (0x[0-9a-f]+)\n/,
        changed: /\n inside fuct newptr changed to: (0x[0-9a-f]+)\n/,
        // The last line has no line end: it is whole once the program waits
        // for input, or has ended.
        after: /\n Return from testfunc newptr is: (0x[0-9a-f]+)$/,
    };

    function label(id, text) {
        document.getElementById(id).textContent = text;
    }

    function show(id, shown) {
        document.getElementById(id).classList.toggle('shown', shown);
    }

    function clearPicture() {
        ['part-before', 'part-inside', 'part-changed', 'part-changed-target', 'part-after'].forEach(
            function (id) {
                show(id, false);
            });
        document.getElementById('copy-old-arrow').classList.remove('moved');
        Array.prototype.forEach.call(document.querySelectorAll('#picture .address'), function (node) {
            node.textContent = '';
        });
    }

    // Draws the parts of the picture whose lines have been printed.
    function drawPicture(whole) {
        var found = messages.before.exec(run.output);
        if (found) {
            label('before-main-holds', found[1]);
            label('before-int-a', found[1]);
            show('part-before', true);
        }
        found = messages.inside.exec(run.output);
        if (found) {
            label('inside-main-holds', found[1]);
            label('inside-copy-held', found[1]);
            label('inside-int-a', found[1]);
            show('part-inside', true);
        }
        found = messages.changed.exec(run.output);
        if (found) {
            label('inside-copy-holds', found[1]);
            label('inside-int-b', found[1]);
            label('after-int-b', found[1]);
            document.getElementById('copy-old-arrow').classList.add('moved');
            show('part-changed', true);
            show('part-changed-target', true);
        }
        found = whole && messages.after.exec(run.output);
        if (found) {
            label('after-main-holds', found[1]);
            label('after-int-a', found[1]);
            show('part-after', true);
        }
    }

    function onOutput(fd, bytes) {
        terminal.write(bytes);
        if (fd === 1) {
            run.output += String.fromCharCode.apply(null, bytes);
            drawPicture(false);
        }
    }

    // Hands the waiting read what has been typed, if anything has.
    function deliver() {
        if (!run.reading || run.typed.length === 0) {
            return;
        }
        var reading = run.reading;
        var chunk = run.typed[0];
        var bytes = chunk.subarray(0, reading.capacity);
        if (bytes.length === chunk.length) {
            run.typed.shift();
        } else {
            run.typed[0] = chunk.subarray(bytes.length);
        }
        run.reading = null;
        reading.resume(bytes);
    }

    function onRead(capacity, resume) {
        drawPicture(true);
        run.reading = {capacity: capacity, resume: resume};
        deliver();
    }

    function send(bytes) {
        run.typed.push(bytes);
        // The program resumes from a fresh task, with none of its own code
        // on the stack below it.
        setTimeout(deliver, 0);
    }

    // What a terminal in its usual, line-at-a-time mode does with keys.
    terminal.onData(function (data) {
        if (!run || run.ended) {
            return;
        }
        Array.from(data).forEach(function (key) {
            if (key === '\r') {
                terminal.write('\r\n');
                send(encoder.encode(run.line + '\n'));
                run.line = '';
            } else if (key === '\x7f' || key === '\b') {
                if (run.line.length > 0) {
                    run.line = Array.from(run.line).slice(0, -1).join('');
                    terminal.write('\b \b');
                }
            } else if (key === '\x04') {
                // Ctrl-D: on an empty line, the end of input; otherwise the
                // line so far, without a line end.
                send(run.line === '' ? END_OF_INPUT : encoder.encode(run.line));
                run.line = '';
            } else if (key >= ' ') {
                run.line += key;
                terminal.write(key);
            }
        });
    });

    function ended(status) {
        run.ended = true;
        drawPicture(true);
        statusLine.textContent = 'The program ended with exit status ' + status + '.';
        runAgain.hidden = false;
        runAgain.focus();
    }

    function start() {
        run = {line: '', typed: [], reading: null, output: '', ended: false};
        terminal.reset();
        clearPicture();
        statusLine.textContent = 'The program is running.';
        runAgain.hidden = true;
        terminal.focus();
        createProgram({onOutput: onOutput, onRead: onRead})
            .then(function (program) {
                return program.ccall('main', 'number', ['number', 'number'], [0, 0], {async: true})
                    .then(function (status) {
                        program._fflush(0);
                        ended(status);
                    });
            })
            .catch(function (error) {
                run.ended = true;
                statusLine.textContent = 'The program could not run: ' + error;
                throw error;
            });
    }

    runAgain.addEventListener('click', start);
    start();
})();
