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

    // Each line of the report: what it says, the labels its address fills
    // and the parts of the picture it shows (for testfunc's new address,
    // the old arrow turns grey too). The last line has no line end: it is
    // whole once the program waits for input, or has ended.
    var lines = [
        {
            message: /\n Before testfunc {6}newptr is: (0x[0-9a-f]+)\n/,
            labels: ['before-main-holds', 'before-int-a'],
            shows: ['part-before'],
        },
        {
            message: /\n inside fuct newptr is: (0x[0-9a-f]+)\n/,
            labels: ['inside-main-holds', 'inside-copy-held', 'inside-int-a'],
            shows: ['part-inside'],
        },
        {
            message: /\n inside fuct newptr changed to: (0x[0-9a-f]+)\n/,
            labels: ['inside-copy-holds', 'inside-int-b', 'after-int-b'],
            shows: ['part-changed', 'part-changed-target', 'copy-old-arrow'],
        },
        {
            message: /\n Return from testfunc newptr is: (0x[0-9a-f]+)$/,
            labels: ['after-main-holds', 'after-int-a'],
            shows: ['part-after'],
            last: true,
        },
    ];

    function clearPicture() {
        Array.prototype.forEach.call(document.querySelectorAll('#picture .shown'), function (node) {
            node.classList.remove('shown');
        });
        Array.prototype.forEach.call(document.querySelectorAll('#picture .address'), function (node) {
            node.textContent = '';
        });
    }

    // Draws the parts of the picture whose lines have been printed.
    function drawPicture(whole) {
        lines.forEach(function (line) {
            var found = (whole || !line.last) && line.message.exec(run.output);
            if (!found) {
                return;
            }
            line.labels.forEach(function (id) {
                document.getElementById(id).textContent = found[1];
            });
            line.shows.forEach(function (id) {
                document.getElementById(id).classList.add('shown');
            });
        });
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
