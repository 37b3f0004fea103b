// SPDX-License-Identifier: MIT
// Opens the page from disk in headless Chromium, as a person would, and
// checks what they see: the report on the terminal's screen, the cursor
// waiting after the last address, which keys keep it waiting and which end
// it, the exit status the page then shows, and the picture's labels. Any
// console error, or any request for a file outside the page's folder,
// fails the case.
//
// Usage: node page_test.cjs PAGE_FOLDER CASE [SCREENSHOT.png]
//        node page_test.cjs --list
// Needs playwright-core (NODE_PATH) and Chromium (CHROMIUM, else
// /usr/bin/chromium). Exits 0 if the case passed, 1 if it failed.
'use strict';

const fs = require('fs');
const path = require('path');
const {pathToFileURL} = require('url');

const ROWS = 25;
const TIMEOUT_MS = 20000;
// Long enough for a program that wrongly ended to show it.
const GRACE_MS = 500;

// The tables every platform's tests share: what a person types at the
// waiting program (lines that must keep it waiting, each checked on its
// own, and then the input that must end it; "\r" is Enter, "\x7f"
// Backspace, "\x04" Ctrl-D), and the report it must show, with <A> for
// main's address and <B> for testfunc's.
const tables = path.join(__dirname, '..', '..', 'tests');
const typing = JSON.parse(fs.readFileSync(path.join(tables, 'typing.json'), 'utf8'));
const expectedReport = fs.readFileSync(path.join(tables, 'expected-report.txt'), 'utf8');

const cases = Object.fromEntries(typing.cases.map((keys) => [keys.name, keys]));
// The page runs the program again, from the start, when asked.
cases.run_again = {...cases.number, again: true};
// Stepping through a run, with the buttons; and with the keys, going back
// and forth, then running to the end.
cases.stepped_run = {stepped: 'buttons'};
cases.stepped_by_keys = {stepped: 'keys'};
// The page for everyone: checked by axe in both colour schemes; used with
// the keyboard alone; on a phone, a tablet and a laptop, with touch; in
// forced colours; in a course page's frame; with a pasted megabyte; and
// resized while the program waits.
cases.accessibility_light = {special: 'accessibility', context: {colorScheme: 'light'}};
cases.accessibility_dark = {special: 'accessibility', context: {colorScheme: 'dark'}};
cases.keyboard_only = {special: 'keyboard'};
cases.phone = {special: 'touch', context: {viewport: {width: 360, height: 740}, isMobile: true, hasTouch: true}};
cases.tablet = {special: 'touch', context: {viewport: {width: 768, height: 1024}, isMobile: true, hasTouch: true}};
cases.laptop_touch = {special: 'touch', context: {viewport: {width: 1280, height: 800}, hasTouch: true}};
cases.forced_colors = {special: 'forcedColors', context: {forcedColors: 'active'}};
cases.in_a_course_page = {special: 'embedded'};
cases.long_paste = {special: 'paste'};
cases.resized_while_waiting = {special: 'resize'};

// Rows 1 to 7 while the program waits, a being main's address and b
// testfunc's.
function reportRows(a, b) {
    return expectedReport.replaceAll('<A>', a).replaceAll('<B>', b).split('\n');
}

// A stepped run, step by step: the statement in progress (its first line,
// as the source has it), how many of the program's writes have reached the
// terminal, and whether the narration must say that the text of the write
// was written by an earlier line (the C library hands output over a line at
// a time). names: the addresses the narration names, a being main's and b
// testfunc's. The writes, in order, make up the report.
const writes = ['\n', ' Before testfunc      newptr is: <A>\n', '\n', ' inside fuct newptr is: <A>\n',
                ' inside fuct newptr changed to: <B>\n', '\n', ' Return from testfunc newptr is: <A>'];
const steps = [
    {statement: 'int main()', writes: 0},
    {statement: 'newptr = new int;', writes: 0, names: 'a'},
    {statement: 'std::cout << "\\n Before testfunc      newptr is: " << static_cast<const void *>(newptr)', writes: 1},
    {statement: 'std::cout << "\\n Before testfunc      newptr is: " << static_cast<const void *>(newptr)', writes: 2,
     names: 'a'},
    {statement: 'testfunc(newptr);', writes: 2, names: 'a'},
    {statement: 'int *const own = new int;', writes: 2, names: 'b'},
    {statement: 'std::cout << "\\n inside fuct newptr is: " << static_cast<const void *>(newptr);', writes: 3},
    {statement: 'std::cout << "\\n inside fuct newptr changed to: " << static_cast<const void *>(newptr);',
     writes: 4, heldBack: true, names: 'a'},
    {statement: 'return 0;', writes: 4, names: 'a'},
    {statement: 'std::cout << std::endl;', writes: 5, heldBack: true, names: 'b'},
    {statement: 'std::cout << "\\n Return from testfunc newptr is: " << static_cast<const void *>(newptr);',
     writes: 6},
    {statement: 'const bool output_lost = !std::cout.flush();', writes: 7, heldBack: true, names: 'a'},
    {statement: 'std::cin >> discarded;', writes: 7, reads: true},
    {statement: '}', writes: 7, typed: '5\r'},
];
// The picture's labels each line of the report fills, with the address it
// shows: a, main's, or b, testfunc's.
const labelsOfRow = {
    2: {'before-main-holds': 'a', 'before-int-a': 'a'},
    4: {'inside-main-holds': 'a', 'inside-copy-held': 'a', 'inside-int-a': 'a'},
    5: {'inside-copy-holds': 'b', 'inside-int-b': 'b', 'after-int-b': 'b'},
    7: {'after-main-holds': 'a', 'after-int-a': 'a'},
};
// Where the step whose screenshot the README shows is: a write held back.
const SCREENSHOT_STEP = 8;

// Row 7 up to main's address: the message the program waits after.
const lastMessage = expectedReport.slice(expectedReport.lastIndexOf('\n') + 1, expectedReport.lastIndexOf('<A>'));

class Failure extends Error {}

function check(condition, message) {
    if (!condition) {
        throw new Failure(message);
    }
}

async function screen(page) {
    return page.evaluate((rows) => {
        const buffer = window.terminal.buffer.active;
        const text = [];
        for (let row = 0; row < rows; ++row) {
            const line = buffer.getLine(buffer.viewportY + row);
            // Each row's text without its trailing blanks, typed or not.
            text.push(line ? line.translateToString(true).replace(/ +$/, '') : '');
        }
        return {rows: text, cursor: {row: buffer.cursorY + 1, column: buffer.cursorX + 1}};
    }, ROWS);
}

function show(shown) {
    return shown.rows
        .map((text, row) => `${String(row + 1).padStart(2)}  ${JSON.stringify(text)}`)
        .filter((line, row) => row < 9 || !line.endsWith('""'))
        .join('\n') + `\ncursor at row ${shown.cursor.row}, column ${shown.cursor.column}`;
}

// Checks that the screen is the report, and the cursor where it should be
// after linesTyped lines; returns main's and testfunc's addresses.
function checkWaitingScreen(shown, linesTyped) {
    const address = /0x[1-9a-f][0-9a-f]*$/;
    const a = (shown.rows[1].match(address) || ['(main\'s address)'])[0];
    const b = (shown.rows[4].match(address) || ['(testfunc\'s address)'])[0];
    const expected = reportRows(a, b).concat(Array(ROWS - 7).fill(''));
    const cursor = linesTyped === 0 ? {row: 7, column: expected[6].length + 1}
                                    : {row: 7 + linesTyped, column: 1};
    const same = JSON.stringify(expected) === JSON.stringify(shown.rows) &&
                 cursor.row === shown.cursor.row && cursor.column === shown.cursor.column;
    check(same && a !== b,
          `the screen is not the waiting report${a === b ? ' (rows 2 and 5 share an address)' : ''}` +
              `\nexpected:\n${show({rows: expected, cursor})}\nactual:\n${show(shown)}`);
    return {a, b};
}

async function waitFor(page, what, condition) {
    const deadline = Date.now() + TIMEOUT_MS;
    for (;;) {
        const shown = await screen(page);
        if (await condition(shown)) {
            return shown;
        }
        check(Date.now() < deadline, `${what} did not happen within ${TIMEOUT_MS} ms; the screen:\n` +
                                         show(shown));
        await page.waitForTimeout(20);
    }
}

async function statusLine(page) {
    return page.locator('#status').textContent();
}

async function type(page, keys) {
    const names = {'\r': 'Enter', '\x7f': 'Backspace', '\x04': 'Control+D'};
    for (const key of keys) {
        if (names[key]) {
            await page.keyboard.press(names[key]);
        } else {
            await page.keyboard.type(key);
        }
    }
}

function visible(text) {
    return JSON.stringify(text);
}

const ENDED = 'The program ended with exit status 0.';

// Waits for the status line to say expected.
async function waitForStatus(page, expected) {
    const deadline = Date.now() + TIMEOUT_MS;
    while ((await statusLine(page)) !== expected && Date.now() < deadline) {
        await page.waitForTimeout(20);
    }
    check((await statusLine(page)) === expected,
          `the status\nexpected: ${visible(expected)}\n  actual: ${visible(await statusLine(page))}`);
}

// Waits for row 7 to show main's address: the whole report is there.
async function waitForReport(page) {
    return waitFor(page, 'row 7 showing main\'s address',
                   (shown) => /0x[0-9a-f]+$/.test(shown.rows[6]) && shown.rows[6].startsWith(lastMessage));
}

// Waits for the report, checks the screen and the picture, types, and
// checks how the run ends.
async function runOnce(page, keys, started, screenshot) {
    await waitForReport(page);
    const elapsed = Date.now() - started;
    await page.waitForTimeout(GRACE_MS);
    check((await statusLine(page)) === 'The program is running.',
          `ended before anything was typed: ${visible(await statusLine(page))}`);
    const {a, b} = checkWaitingScreen(await screen(page), 0);

    // The picture is labelled with the addresses on the screen.
    const labels = await page.evaluate(() => Object.fromEntries(
        Array.from(document.querySelectorAll('#picture .address'))
            .map((node) => [node.id, node.textContent])
            .sort()));
    const expectedLabels = {
        'after-int-a': a, 'after-int-b': b, 'after-main-holds': a,
        'before-int-a': a, 'before-main-holds': a,
        'inside-copy-held': a, 'inside-copy-holds': b, 'inside-int-a': a, 'inside-int-b': b,
        'inside-main-holds': a,
    };
    check(JSON.stringify(labels) === JSON.stringify(expectedLabels),
          `the picture's labels differ from the screen's addresses\nexpected: ${
              JSON.stringify(expectedLabels)}\n  actual: ${JSON.stringify(labels)}`);
    const hidden = await page.evaluate(() => Array.from(document.querySelectorAll('#picture .part'))
                                                 .filter((node) => getComputedStyle(node).visibility !== 'visible')
                                                 .map((node) => node.id));
    check(hidden.length === 0, `parts of the picture not shown while the program waits: ${hidden}`);
    if (screenshot) {
        await page.screenshot({path: screenshot, fullPage: true});
    }

    let linesTyped = 0;
    for (const line of keys.keeps_waiting) {
        await type(page, line);
        ++linesTyped;
        await waitFor(page, `the echo of ${visible(line)}`, (shown) => shown.cursor.row === 7 + linesTyped);
        await page.waitForTimeout(GRACE_MS);
        check((await statusLine(page)) === 'The program is running.', `ended after ${visible(line)}`);
        checkWaitingScreen(await screen(page), linesTyped);
    }

    await type(page, keys.input);
    await waitForStatus(page, ENDED);
    return elapsed;
}

// What the page shows at a step of a stepped run.
async function stepState(page) {
    const state = await page.evaluate(async () => {
        // What the terminal was given is on its screen once it calls back.
        await new Promise((done) => window.terminal.write('', done));
        const current = Array.from(document.querySelectorAll('#source [aria-current="step"]'));
        return {
            current: current.map((node) => node.textContent.trim()),
            highlighted: Array.from(document.querySelectorAll('#source li.current'), (node) => node.id),
            narration: document.getElementById('narration').textContent,
            live: document.getElementById('narration').getAttribute('aria-live'),
            status: document.getElementById('status').textContent,
            labels: Object.fromEntries(Array.from(document.querySelectorAll('#picture .address'))
                .map((node) => [node.id, node.textContent])),
        };
    });
    return {...state, screen: await screen(page)};
}

// Waits until the page shows a step, other than the one before: a
// statement in progress, marked.
async function nextState(page, before, what) {
    const deadline = Date.now() + TIMEOUT_MS;
    for (;;) {
        const state = await stepState(page);
        if (state.current.length > 0 && JSON.stringify(state) !== JSON.stringify(before)) {
            return state;
        }
        check(Date.now() < deadline, `${what} showed no new step within ${TIMEOUT_MS} ms`);
        await page.waitForTimeout(5);
    }
}

// Checks the state of step number (from 1) against the table, a and b being
// this run's addresses as the screen shows them at the end.
function checkStep(state, number, a, b) {
    const step = steps[number - 1];
    const where = `step ${number}`;
    check(state.current.length === 1 && state.current[0] === step.statement,
          `${where}: the line marked aria-current="step"\nexpected: ${visible(step.statement)}\n` +
              `  actual: ${visible(state.current.join(' | '))}`);
    check(state.live === 'polite', `${where}: the narration is not a polite live region`);
    check(state.narration.trim() !== '', `${where}: no narration`);
    const named = state.narration.match(/0x[0-9a-f]+/g) || [];
    const strangers = named.filter((address) => address !== a && address !== b);
    check(strangers.length === 0, `${where}: the narration names ${strangers}, which is neither ` +
                                      `of this run's addresses (${a}, ${b}): ${visible(state.narration)}`);
    const expectedNames = Array.from(step.names || '', (which) => (which === 'a' ? a : b));
    check(JSON.stringify(named) === JSON.stringify(expectedNames),
          `${where}: the narration names ${JSON.stringify(named)}, not ${JSON.stringify(expectedNames)}: ` +
              visible(state.narration));
    if (step.heldBack) {
        const line = /written by line (\d+)/.exec(state.narration);
        check(line, `${where}: the narration does not say which earlier line wrote the text: ` +
                        visible(state.narration));
    }
    let text = writes.slice(0, step.writes).join('').replaceAll('<A>', a).replaceAll('<B>', b);
    if (step.typed) {
        text += step.typed.replace('\r', '\n');
    }
    const expected = text.split('\n').concat(Array(ROWS).fill('')).slice(0, ROWS);
    check(JSON.stringify(expected) === JSON.stringify(state.screen.rows),
          `${where}: the terminal\nexpected:\n${show({rows: expected, cursor: state.screen.cursor})}\n` +
              `actual:\n${show(state.screen)}`);
    const labels = Object.fromEntries(Object.keys(state.labels).map((id) => [id, '']));
    for (const [row, filled] of Object.entries(labelsOfRow)) {
        // The screen matched the expected rows above: a row written is whole.
        if (expected[row - 1] !== '') {
            for (const [id, which] of Object.entries(filled)) {
                labels[id] = which === 'a' ? a : b;
            }
        }
    }
    check(JSON.stringify(labels) === JSON.stringify(state.labels),
          `${where}: the picture's labels\nexpected: ${JSON.stringify(labels)}\n` +
              `  actual: ${JSON.stringify(state.labels)}`);
}

// Steps through a run, with the buttons or with the keys, checking every
// step against the table; goes back twice and forth twice on the way.
async function stepThrough(page, how, screenshot) {
    check(writes.join('') === expectedReport, 'the table of writes does not make up the expected report');
    // How long each step takes, from the key press or click to the frame
    // after the page changed (two animation frames, so that the terminal,
    // which draws in one, has drawn).
    await page.evaluate(() => {
        window.stepTimes = [];
        let pressed = 0;
        const press = () => {
            pressed = performance.now();
        };
        document.addEventListener('keydown', press, true);
        document.addEventListener('mousedown', press, true);
        new MutationObserver(() => {
            const since = pressed;
            if (since) {
                pressed = 0;
                requestAnimationFrame(() => requestAnimationFrame(
                    () => window.stepTimes.push(Math.round(performance.now() - since))));
            }
        }).observe(document.getElementById('narration'), {childList: true, characterData: true, subtree: true});
    });
    await page.click('#step-through');
    const advance = async () => {
        if (how === 'keys') {
            await page.keyboard.press('ArrowRight');
        } else {
            await page.click('#next-step');
        }
    };
    const back = async () => {
        if (how === 'keys') {
            await page.keyboard.press('ArrowLeft');
        } else {
            await page.click('#previous-step');
        }
    };
    const states = [];
    let state = await nextState(page, null, 'Step through');
    for (let number = 1;; ++number) {
        states.push(state);
        const step = steps[number - 1];
        check(step, `step ${number}: the run has more steps than the table (${steps.length}): ` +
                        visible(state.narration));
        if (number === SCREENSHOT_STEP && screenshot) {
            await page.screenshot({path: screenshot});
        }
        if (number === 8) {
            // Back twice, then forth twice: the same states again.
            for (const [move, shown] of [[back, 7], [back, 6], [advance, 7], [advance, 8]]) {
                await move();
                const again = await nextState(page, state, `moving to step ${shown}`);
                const recorded = states[shown - 1];
                check(JSON.stringify({...again, status: ''}) === JSON.stringify({...recorded, status: ''}),
                      `step ${shown}, shown again, differs from when it was recorded\nthen: ` +
                          `${JSON.stringify(recorded)}\n now: ${JSON.stringify(again)}`);
                state = again;
            }
        }
        if (step.reads) {
            break;
        }
        await advance();
        state = await nextState(page, state, `step ${number + 1}`);
    }
    // The read: the terminal takes the typing, and the run goes on to its end.
    await type(page, steps[steps.length - 1].typed);
    await waitForStatus(page, ENDED);
    states.push(await stepState(page));
    const rows = states[states.length - 1].screen.rows;
    const a = (rows[1].match(/0x[0-9a-f]+$/) || [''])[0];
    const b = (rows[4].match(/0x[0-9a-f]+$/) || [''])[0];
    check(a && b && a !== b, `the run's two addresses are not on rows 2 and 5:\n${show(states[states.length - 1].screen)}`);
    check(states.length === steps.length, `the run had ${states.length} steps; the table has ${steps.length}`);
    states.forEach((recorded, index) => checkStep(recorded, index + 1, a, b));
    const times = (await page.evaluate(() => window.stepTimes)).sort((x, y) => x - y);
    console.log(`${states.length} steps; from the ${how === 'keys' ? 'key' : 'click'} to the new step on ` +
                `the screen: median ${times[times.length >> 1]} ms, slowest ${times[times.length - 1]} ms`);
}

// Steps a little with the keys, then runs to the end with the End key:
// the program then goes on by itself, to its read.
async function runToEnd(page) {
    await page.click('#step-through');
    let state = await nextState(page, null, 'Step through');
    for (let number = 2; number <= 3; ++number) {
        await page.keyboard.press('ArrowRight');
        state = await nextState(page, state, `step ${number}`);
    }
    await page.keyboard.press('End');
    await waitForReport(page);
    await page.waitForTimeout(GRACE_MS);
    check((await statusLine(page)).startsWith('The program is waiting'),
          `after End the status is ${visible(await statusLine(page))}`);
    await type(page, '7\r');
    await waitForStatus(page, ENDED);
}

// --- The page for everyone ------------------------------------------------------

// The WCAG 2.0, 2.1 and 2.2 rules of levels A and AA.
const WCAG_TAGS = ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa', 'wcag22a', 'wcag22aa'];

// Runs axe on the page as it is; fails with each violation and where.
async function checkAccessibility(page, moment) {
    if (!(await page.evaluate(() => typeof window.axe !== 'undefined'))) {
        await page.addScriptTag({path: require.resolve('axe-core/axe.min.js')});
    }
    const result = await page.evaluate((tags) => window.axe.run(document, {
        runOnly: {type: 'tag', values: tags},
        // From a page opened from disk, axe cannot fetch the style sheets
        // again; the styles in force are what it checks.
        preload: false,
        resultTypes: ['violations'],
    }), WCAG_TAGS);
    const found = result.violations.map((violation) => `${violation.id} (${violation.impact}): ` +
        `${violation.help}\n${violation.nodes.slice(0, 5).map((node) => `    ${node.target.join(' ')}: ` +
        `${node.failureSummary.replace(/\n/g, ' ')}`).join('\n')}`);
    check(found.length === 0, `${moment}: axe finds ${found.length} violation(s):\n${found.join('\n')}`);
    console.log(`${moment}: no violations of ${result.passes ? result.passes.length : 'the'} rules that apply`);
}

async function accessibility(page, keys, context, screenshot) {
    await checkAccessibility(page, 'on load');
    await waitForReport(page);
    await checkAccessibility(page, 'while waiting for input');
    if (screenshot) {
        await page.screenshot({path: screenshot});
    }
    await page.click('#step-through');
    let state = await nextState(page, null, 'Step through');
    for (let number = 2; number <= SCREENSHOT_STEP; ++number) {
        await page.click('#next-step');
        state = await nextState(page, state, `step ${number}`);
    }
    await checkAccessibility(page, 'in the middle of a stepped run');
    await page.click('#run-to-end');
    await waitForReport(page);
    await page.click('#terminal');
    await type(page, '3\r');
    await waitForStatus(page, ENDED);
    await checkAccessibility(page, 'after the end');
    // The picture says in words what it shows.
    const said = await page.locator('#picture').getAttribute('aria-label');
    const rows = (await screen(page)).rows;
    for (const address of [rows[1].match(/0x[0-9a-f]+$/)[0], rows[4].match(/0x[0-9a-f]+$/)[0]]) {
        check(said.includes(address), `the picture's text alternative does not name ${address}: ${visible(said)}`);
    }
}

// Whether the element that has the focus shows it: an outline of its own,
// or, for the terminal's hidden input, the terminal's.
async function focusShown(page) {
    return page.evaluate(() => {
        const focused = document.activeElement;
        const box = focused.closest('#terminal') || focused;
        const style = getComputedStyle(box);
        return {
            what: box.id || (box.tagName === 'BUTTON' ? box.textContent.trim() : box.tagName),
            shown: style.outlineStyle !== 'none' && parseFloat(style.outlineWidth) >= 2,
        };
    });
}

async function keyboard(page) {
    await waitForReport(page);
    // Every control can be reached with Tab, and shows that it has the focus.
    // From the top of the page, as a person arriving would.
    await page.evaluate(() => document.activeElement.blur());
    await page.mouse.click(2, 2);
    const reached = [];
    for (let press = 0; press < 12; ++press) {
        await page.keyboard.press('Tab');
        const focus = await focusShown(page);
        check(focus.shown, `${focus.what} has the focus but does not show it`);
        reached.push(focus.what);
        if (focus.what === 'terminal') {
            break;
        }
    }
    check(reached.includes('step-through') && reached.includes('terminal'),
          `Tab did not reach the controls and the terminal: ${reached}`);
    // Esc takes the focus out of the terminal; the page says so.
    await page.keyboard.press('Escape');
    const left = await page.evaluate(() => !document.activeElement.closest('#terminal'));
    check(left, 'Esc left the focus in the terminal');
    check((await page.locator('.keys').textContent()).includes('Esc'), 'the page does not say how to leave the terminal');
    // So does Tab, as anywhere on the page.
    await page.click('#terminal');
    await page.keyboard.press('Tab');
    const tabbed = await page.evaluate(() => !document.activeElement.closest('#terminal'));
    check(tabbed, 'Tab left the focus in the terminal');
    // The controls work from the keyboard: Step through, then the keys.
    await page.evaluate(() => document.getElementById('step-through').focus());
    await page.keyboard.press('Enter');
    let state = await nextState(page, null, 'Step through, by Enter');
    check(state.current[0] === steps[0].statement, `Enter on Step through did not start a stepped run: ${state.current}`);
    await page.keyboard.press('ArrowRight');
    state = await nextState(page, state, 'the next step, by the arrow key');
    check(state.current[0] === steps[1].statement, `→ did not show step 2: ${state.current}`);
    await page.keyboard.press('End');
    await waitForReport(page);
    // At the read the terminal has the focus: type, and the run ends.
    await type(page, '8\r');
    await waitForStatus(page, ENDED);
}

async function touch(page, keys, context, screenshot) {
    await waitForReport(page);
    const {width} = context.viewport;
    const measures = await page.evaluate(() => ({
        sideways: document.documentElement.scrollWidth - document.documentElement.clientWidth,
        fontSize: window.terminal.options.fontSize,
        cols: window.terminal.cols,
        rowHeight: document.querySelector('#terminal .xterm-rows > div').getBoundingClientRect().height,
        sourceFont: parseFloat(getComputedStyle(document.querySelector('#source li')).fontSize),
        pictureText: Math.min(...Array.from(document.querySelectorAll('#picture text'))
            .filter((node) => node.getBoundingClientRect().height > 0)
            .map((node) => node.getBoundingClientRect().height)),
    }));
    check(measures.sideways <= 0, `at ${width} pixels the page scrolls sideways by ${measures.sideways} pixels`);
    check(measures.fontSize >= 12 && measures.rowHeight >= 12,
          `at ${width} pixels the terminal's text is ${measures.fontSize} pixels, its rows ${measures.rowHeight}`);
    const longest = Math.max(...reportRows('0xffffffff', '0xffffffff').map((row) => row.length));
    check(measures.cols >= longest, `at ${width} pixels the terminal has ${measures.cols} columns, ` +
                                        `fewer than the ${longest} of the longest line`);
    check(measures.sourceFont >= 12, `at ${width} pixels the source is ${measures.sourceFont} pixels high`);
    check(measures.pictureText >= 10, `at ${width} pixels the picture's text is ${measures.pictureText} pixels high`);
    checkWaitingScreen(await screen(page), 0);
    console.log(`at ${width} pixels: ${measures.cols} columns of ${measures.fontSize}-pixel text`);
    if (screenshot) {
        await page.screenshot({path: screenshot, fullPage: true});
    }
    // A tap on the terminal, then what a soft keyboard sends: the digits as
    // text input, then Enter.
    await page.tap('#terminal');
    await page.keyboard.insertText('42');
    await page.keyboard.press('Enter');
    await waitForStatus(page, ENDED);
}

async function forcedColors(page) {
    await waitForReport(page);
    await page.click('#step-through');
    let state = await nextState(page, null, 'Step through');
    await page.click('#next-step');
    state = await nextState(page, state, 'step 2');
    const hidden = await page.evaluate(() => {
        const background = getComputedStyle(document.body).backgroundColor;
        const problems = [];
        const visibleColour = (colour) => colour && colour !== 'none' && colour !== background &&
            !/rgba\(.*, 0\)$/.test(colour);
        for (const node of document.querySelectorAll('#picture rect, #picture path, #picture text')) {
            const style = getComputedStyle(node);
            const shape = node.tagName === 'text' ? style.fill : (node.closest('marker') ? style.fill : style.stroke);
            if (!visibleColour(shape)) {
                problems.push(`${node.tagName}.${node.getAttribute('class')}: ${shape}`);
            }
        }
        const current = document.querySelector('#source li.current');
        if (!current || getComputedStyle(current).backgroundColor === background) {
            problems.push('the line in progress is not marked');
        }
        // Text in a colour of its own against the background it lies on.
        const backgroundOf = (node) => {
            for (let at = node; at; at = at.parentElement) {
                const colour = getComputedStyle(at).backgroundColor;
                if (!/rgba\(.*, 0\)$/.test(colour) && colour !== 'transparent') {
                    return colour;
                }
            }
            return background;
        };
        for (const node of document.querySelectorAll('button, #source li, #status, #narration, label')) {
            const colour = getComputedStyle(node).color;
            if (colour === backgroundOf(node)) {
                problems.push(`${node.id || node.tagName}: text in ${colour} on the same colour`);
            }
        }
        return problems;
    });
    check(hidden.length === 0, `in forced colours, parts do not show:\n${hidden.slice(0, 10).join('\n')}`);
}

async function embedded(page, folderUrl, folder) {
    // A course page on disk, with the page twice: run straight, and stepped.
    const parent = path.join(path.resolve(folder), '..', 'course-page.html');
    fs.writeFileSync(parent, `<!DOCTYPE html>
<html lang="en"><head><meta charset="utf-8"><title>A course page</title></head>
<body><h1>Pointers, passed by value</h1>
<iframe id="run" src="${folderUrl}index.html?embed" title="pointer-by-value" width="900" height="700"></iframe>
<iframe id="stepped" src="${folderUrl}index.html?embed#step" title="pointer-by-value, step by step" width="900" height="700"></iframe>
</body></html>
`);
    await page.goto(pathToFileURL(parent).href);
    const frame = page.frame({url: /index\.html\?embed$/});
    const stepped = page.frame({url: /#step$/});
    check(frame && stepped, 'the frames did not load');
    await waitForReport(frame);
    check(!(await frame.locator('header').isVisible()), 'the header shows in the embedded view');
    await frame.click('#terminal');
    await type(page, '12\r');
    await waitForStatus(frame, ENDED);
    const state = await nextState(stepped, null, 'the stepped run in its frame');
    check(state.current[0] === steps[0].statement && state.status.startsWith('Stepping through'),
          `#step did not start a stepped run: ${JSON.stringify(state)}`);
}

async function paste(page) {
    await waitForReport(page);
    const digits = '7'.repeat(1000000);
    const started = Date.now();
    await page.evaluate((text) => {
        const input = document.querySelector('#terminal textarea');
        input.focus();
        const data = new DataTransfer();
        data.setData('text/plain', text);
        input.dispatchEvent(new ClipboardEvent('paste', {clipboardData: data, bubbles: true, cancelable: true}));
    }, digits);
    // The page answers while it works.
    const answered = Date.now();
    await page.evaluate(() => 1);
    check(Date.now() - answered < 1000, `the page took ${Date.now() - answered} ms to answer after the paste`);
    await page.keyboard.press('Enter');
    // And while the program reads the line.
    const reading = Date.now();
    const partly = await page.evaluate(() => window.pageRun.bytesRead);
    check(Date.now() - reading < 1000, `the page took ${Date.now() - reading} ms to answer while the program read`);
    console.log(`the page answered while the program had read ${partly} bytes`);
    await waitForStatus(page, ENDED);
    const read = await page.evaluate(() => window.pageRun.bytesRead);
    check(read === digits.length + 1, `the program read ${read} bytes of the ${digits.length + 1} typed`);
    const said = await page.locator('#note').textContent();
    check(/1,000,000 characters/.test(said), `no note says the echo was cut short: ${visible(said)}`);
    console.log(`a pasted megabyte of digits, read whole, in ${Date.now() - started} ms`);
}

async function resize(page) {
    await waitForReport(page);
    for (const width of [360, 800, 1300]) {
        await page.setViewportSize({width, height: 880});
        await page.waitForTimeout(200);
        checkWaitingScreen(await screen(page), 0);
    }
    await page.click('#terminal');
    await type(page, '9\r');
    await waitForStatus(page, ENDED);
}

async function main() {
    const [folder, name, screenshot] = process.argv.slice(2);
    if (folder === '--list') {
        console.log(Object.keys(cases).join('\n'));
        return 0;
    }
    const keys = cases[name];
    if (!folder || !keys) {
        console.error(`usage: node page_test.cjs PAGE_FOLDER CASE [SCREENSHOT]; cases: ${Object.keys(cases)}`);
        return 2;
    }
    const folderUrl = pathToFileURL(path.resolve(folder)).href + '/';
    const {chromium} = require('playwright-core');
    const browser = await chromium.launch({
        executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
        // The machine has no network: Chromium's own background traffic
        // would only fail.
        args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
               '--disable-component-update', '--disable-sync'],
    });
    const problems = [];
    try {
        const page = await browser.newPage({viewport: {width: 1300, height: 880}, ...keys.context});
        page.on('console', (message) => {
            if (message.type() === 'error') {
                problems.push(`console error: ${message.text()}`);
            }
        });
        page.on('pageerror', (error) => problems.push(`page error: ${error.message}`));
        // The course page that frames the page lies beside its folder.
        const coursePage = pathToFileURL(path.join(path.resolve(folder), '..', 'course-page.html')).href;
        page.on('request', (request) => {
            if (!request.url().startsWith(folderUrl) && request.url() !== coursePage) {
                problems.push(`request outside the page's folder: ${request.url()}`);
            }
        });
        if (keys.special === 'embedded') {
            await embedded(page, folderUrl, folder);
        } else {
            const loading = Date.now();
            await page.goto(folderUrl + 'index.html');
            if (keys.special) {
                const special = {accessibility, keyboard, touch, forcedColors, paste, resize};
                await special[keys.special](page, keys, {viewport: {width: 1300}, ...keys.context}, screenshot);
            } else if (keys.stepped) {
                // The page opens running straight to the wait.
                await waitForReport(page);
                await stepThrough(page, keys.stepped, screenshot);
                if (keys.stepped === 'keys') {
                    await runToEnd(page);
                }
            } else {
                const elapsed = await runOnce(page, keys, loading, screenshot);
                console.log(`line 7 on the screen ${elapsed} ms after the page began to load`);
                if (keys.again) {
                    const clicked = Date.now();
                    await page.click('#run-again');
                    await runOnce(page, keys, clicked);
                }
            }
        }
        check(problems.length === 0, problems.join('\n'));
        console.log(`passed: ${name}`);
        return 0;
    } catch (error) {
        if (!(error instanceof Failure)) {
            throw error;
        }
        console.error(`FAILED: ${name}: ${error.message}`);
        if (problems.length > 0) {
            console.error(problems.join('\n'));
        }
        return 1;
    } finally {
        await browser.close();
    }
}

main().then((status) => process.exit(status), (error) => {
    console.error(error);
    process.exit(1);
});
