// The hosted platform's official JavaScript client against corvanta-local-backend: the local
// server must answer it as the hosted service would. Spawns the server on a free port with a
// fresh data folder and the demo shop, runs a few dozen calls, and exits non-zero on any failure.
//
// Environment: CORVANTA_LOCAL_BACKEND (the server executable), SUPABASE_JS_DIR (the folder whose
// node_modules holds @supabase/supabase-js and ws).
'use strict';

const { spawn } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { createRequire } = require('node:module');

const modules = createRequire(path.join(process.env.SUPABASE_JS_DIR, 'package.json'));
const { createClient } = modules('@supabase/supabase-js');

const CALL_TIMEOUT_MS = 15000;
const results = [];
// Checks this server is known to fail today: their failures are shown but do not fail the run.
// Empty the list once they pass (a listed check that passes says so).
const KNOWN_GAPS = new Set();

function withTimeout(promise, what) {
    let timer;
    const timeout = new Promise((_, reject) => {
        timer = setTimeout(() => reject(new Error(`${what}: no answer within ${CALL_TIMEOUT_MS} ms`)), CALL_TIMEOUT_MS);
    });
    return Promise.race([promise, timeout]).finally(() => clearTimeout(timer));
}

async function check(name, body) {
    try {
        await withTimeout(body(), name);
        results.push({ name, ok: true });
        console.log(`ok    ${name}${KNOWN_GAPS.has(name) ? ' (listed as a known gap: remove it from KNOWN_GAPS)' : ''}`);
    } catch (e) {
        const gap = KNOWN_GAPS.has(name);
        results.push({ name, ok: gap, message: e.message });
        console.log(`${gap ? 'GAP ' : 'FAIL'}  ${name}: ${e.message}`);
    }
}

function expect(condition, message) {
    if (!condition)
        throw new Error(message);
}

function noError(answer, what) {
    if (answer.error)
        throw new Error(`${what}: ${answer.error.code || ''} ${answer.error.message}`);
    return answer;
}

function startServer() {
    const exe = process.env.CORVANTA_LOCAL_BACKEND;
    const dataDir = fs.mkdtempSync(path.join(os.tmpdir(), 'corvanta-conformance-'));
    const child = spawn(exe, ['--data', dataDir, '--port', '0', '--demo'], { stdio: ['ignore', 'pipe', 'inherit'] });
    return new Promise((resolve, reject) => {
        const found = {};
        let text = '';
        // Seeding the demo shop takes about 2 s of the server's own work, and many times that on a loaded two-core
        // machine running other tests beside it: the limit only names the step that hung, within CTest's 300 s.
        const timer = setTimeout(() => reject(new Error('the server printed no url and key')), 150000);
        child.on('exit', (code) => reject(new Error(`the server ended with ${code}`)));
        child.stdout.on('data', (chunk) => {
            text += chunk.toString();
            for (const line of text.split('\n')) {
                const m = /^([a-z -]+): (.*)$/.exec(line.trim());
                if (m)
                    found[m[1]] = m[2];
            }
            if (found['url'] && found['anon key'] && found['demo users']) {
                clearTimeout(timer);
                resolve({ child, dataDir, url: found['url'], anonKey: found['anon key'] });
            }
        });
    });
}

function newClient(server, key = server.anonKey) {
    const options = { auth: { persistSession: false, autoRefreshToken: false, detectSessionInUrl: false } };
    // Node before 22 has no WebSocket of its own.
    if (typeof globalThis.WebSocket === 'undefined')
        options.realtime = { transport: modules('ws') };
    return createClient(server.url, key, options);
}

// A client with the server's own key (the service role): it writes what clients may only change through procedures
// (a person's opening balance, deletes, items).
function serverClient(server) {
    return newClient(server, fs.readFileSync(path.join(server.dataDir, 'service_key'), 'utf8').trim());
}

function waitFor(predicate, what, ms = 10000) {
    return new Promise((resolve, reject) => {
        const started = Date.now();
        const poll = () => {
            const value = predicate();
            if (value)
                return resolve(value);
            if (Date.now() - started > ms)
                return reject(new Error(`${what}: not seen within ${ms} ms`));
            setTimeout(poll, 20);
        };
        poll();
    });
}

async function main() {
    const server = await startServer();
    const supabase = newClient(server);
    const admin = serverClient(server);
    const email = `conformance-${Date.now()}@example.com`;
    const password = 'conformance-secret-1';
    let uid = '';
    let channel = null;
    const changes = [];
    let schemaChannel = null;
    const schemaChanges = [];

    try {
        await check('sign-up answers a session', async () => {
            const { data } = noError(await supabase.auth.signUp({ email, password }), 'signUp');
            expect(data.session && data.session.access_token, 'no session');
            expect(data.user && data.user.email === email, 'wrong user');
        });
        await check('a wrong password is refused with invalid_credentials', async () => {
            const { error } = await supabase.auth.signInWithPassword({ email, password: 'not-it-at-all' });
            expect(error, 'no error');
            expect(error.status === 400, `status ${error.status}`);
            expect(error.code === 'invalid_credentials', `code ${error.code}`);
        });
        await check('sign-in answers a session and the user', async () => {
            const { data } = noError(await supabase.auth.signInWithPassword({ email, password }), 'signIn');
            uid = data.user.id;
            expect(uid, 'no user id');
            const user = noError(await supabase.auth.getUser(), 'getUser');
            expect(user.data.user.id === uid, 'getUser names another user');
        });

        await check('realtime subscribes with the default protocol', async () => {
            let status = '';
            channel = supabase
                .channel('conformance')
                .on('postgres_changes', { event: '*', schema: 'public', table: 'cash_outin', filter: `uid=eq.${uid}` },
                    (payload) => changes.push(payload))
                .subscribe((s, err) => {
                    status = s;
                    if (err)
                        console.log(`      channel: ${err.message}`);
                });
            await waitFor(() => status === 'SUBSCRIBED', `subscribe (last status ${status})`);
            const url = supabase.realtime.endpointURL ? supabase.realtime.endpointURL() : '';
            console.log(`      realtime url: ${url.replace(/apikey=[^&]+/, 'apikey=…')}`);
            expect(url === '' || /[?&]vsn=2\.0\.0/.test(url), 'the client no longer defaults to protocol 2.0.0');
        });

        await check('realtime subscribes to every table of a schema', async () => {
            // No table: the hosted service answers a binding for all tables of the schema the account may see.
            let status = '';
            let reason = '';
            schemaChannel = supabase
                .channel('conformance-schema')
                .on('postgres_changes', { event: '*', schema: 'public' }, (payload) => schemaChanges.push(payload))
                .subscribe((s, err) => {
                    status = s;
                    if (err)
                        reason = err.message;
                });
            await waitFor(() => status === 'SUBSCRIBED' || status === 'CHANNEL_ERROR' || status === 'TIMED_OUT',
                          `subscribe (last status ${status})`);
            expect(status === 'SUBSCRIBED', `${status} ${reason}`);
        });

        await check('insert one row', async () => {
            noError(await admin.from('cash_outin').insert({ uid, pid: 'p0', name: 'Opening', amount: 5 }), 'insert');
        });
        await check('insert rows one at a time', async () => {
            for (const row of [{ uid, pid: 'p1', name: 'Rahim', amount: 10 }, { uid, pid: 'p2', name: 'Karim', amount: 20 },
                               { uid, pid: 'p3', name: 'Salma', amount: 30 }])
                noError(await admin.from('cash_outin').insert(row), `insert ${row.pid}`);
        });
        await check('select with filters and order', async () => {
            const { data } = noError(
                await supabase.from('cash_outin').select('pid,amount').gte('amount', 10).lt('amount', 30).order('pid', { ascending: false }),
                'select');
            expect(JSON.stringify(data.map((r) => r.pid)) === '["p2","p1"]', JSON.stringify(data));
        });
        await check('select with ilike, in and or', async () => {
            const a = noError(await supabase.from('cash_outin').select('pid').ilike('name', 'ra%'), 'ilike');
            expect(a.data.length === 1 && a.data[0].pid === 'p1', JSON.stringify(a.data));
            const b = noError(await supabase.from('cash_outin').select('pid').in('pid', ['p1', 'p3']).order('pid'), 'in');
            expect(b.data.map((r) => r.pid).join() === 'p1,p3', JSON.stringify(b.data));
            const c = noError(await supabase.from('cash_outin').select('pid').or('amount.eq.5,name.eq.Salma').order('pid'), 'or');
            expect(c.data.map((r) => r.pid).join() === 'p0,p3', JSON.stringify(c.data));
        });
        await check('single answers one object', async () => {
            const { data } = noError(await supabase.from('cash_outin').select('name').eq('pid', 'p2').single(), 'single');
            expect(data && data.name === 'Karim', JSON.stringify(data));
        });
        await check('single of no row is an error', async () => {
            const { error } = await supabase.from('cash_outin').select('name').eq('pid', 'none').single();
            expect(error && error.code === 'PGRST116', JSON.stringify(error));
        });
        await check('maybeSingle of no row is null', async () => {
            const { data } = noError(await supabase.from('cash_outin').select('name').eq('pid', 'none').maybeSingle(), 'maybeSingle');
            expect(data === null, JSON.stringify(data));
        });
        await check('range with an exact count', async () => {
            const { data, count } = noError(
                await supabase.from('cash_outin').select('pid', { count: 'exact' }).order('pid').range(1, 2), 'range');
            expect(count === 4, `count ${count}`);
            expect(data.map((r) => r.pid).join() === 'p1,p2', JSON.stringify(data));
        });
        await check('head count', async () => {
            const { count } = noError(await supabase.from('cash_outin').select('*', { count: 'exact', head: true }), 'head');
            expect(count === 4, `count ${count}`);
        });
        await check('update by equality', async () => {
            const { data } = noError(await supabase.from('cash_outin').update({ amount: 21 }).eq('pid', 'p2').select('amount'), 'update');
            expect(data.length === 1 && Number(data[0].amount) === 21, JSON.stringify(data));
        });
        await check('delete by equality', async () => {
            const refused = await supabase.from('cash_outin').delete().eq('pid', 'p0');
            expect(refused.error && refused.error.code === '42501', JSON.stringify(refused.error));
            noError(await admin.from('cash_outin').delete().eq('pid', 'p0'), 'delete');
            const { count } = noError(await supabase.from('cash_outin').select('*', { count: 'exact', head: true }), 'count');
            expect(count === 3, `count ${count}`);
        });
        await check('insert an array, answered with its rows', async () => {
            const rows = [{ pid: 'p5', name: 'Jamal', amount: 0 }, { pid: 'p6', name: 'Rina', amount: 0 }];
            const { data } = noError(await supabase.from('cash_outin').insert(rows).select('pid,name'), 'insert array');
            expect(data.length === 2, `answered ${data.length} rows`);
        });
        await check('upsert merges on the key', async () => {
            noError(await admin.from('cash_outin').upsert([{ uid, pid: 'p3', name: 'Salma Begum', amount: 31 },
                                                              { uid, pid: 'p4', name: 'Nasir', amount: 40 }],
                                                             { onConflict: 'uid,pid' }), 'upsert');
            const { data } = noError(await supabase.from('cash_outin').select('pid,name').in('pid', ['p3', 'p4']).order('pid'), 'read back');
            expect(data.map((r) => r.name).join() === 'Salma Begum,Nasir', JSON.stringify(data));
        });
        await check('contains on a JSON column (cs)', async () => {
            noError(await admin.from('all_client_data').insert({ owner_uid: uid, item_id: 'conf-1', htl: 3, data: { isr: 'Napa', tags: ['fever'] } }), 'insert item');
            const { data } = noError(await supabase.from('all_client_data').select('item_id').contains('data', { isr: 'Napa' }), 'contains');
            expect(data.length === 1 && data[0].item_id === 'conf-1', JSON.stringify(data));
        });
        await check('choose columns with select on a JSON path', async () => {
            const { data } = noError(await supabase.from('all_client_data').select('item_id,isr:data->>isr').eq('item_id', 'conf-1'), 'json path');
            expect(data.length === 1 && data[0].isr === 'Napa', JSON.stringify(data));
        });
        await check('the schema-wide channel heard rows of every table written', async () => {
            await waitFor(() => schemaChanges.some((c) => c.table === 'all_client_data'), 'the item row');
            const tables = new Set(schemaChanges.map((c) => c.table));
            expect(tables.has('cash_outin') && tables.has('all_client_data'), [...tables].join());
            const insert = schemaChanges.find((c) => c.eventType === 'INSERT' && c.table === 'cash_outin' && c.new.pid === 'p1');
            expect(insert && insert.new.name === 'Rahim', JSON.stringify(insert));
        });
        await check('procedure call', async () => {
            const first = noError(await supabase.rpc('get_or_create_memo_counter', { p_owner_uid: uid }), 'rpc');
            expect(first.data !== null && first.data !== undefined, 'no answer');
            const methods = noError(await supabase.rpc('get_client_payment_methods'), 'rpc');
            expect(Array.isArray(methods.data), JSON.stringify(methods.data));
        });
        await check('unknown procedure is PGRST202', async () => {
            const { error } = await supabase.rpc('no_such_procedure', { a: 1 });
            expect(error && error.code === 'PGRST202', JSON.stringify(error));
        });
        await check('function call', async () => {
            const { data, error } = await supabase.functions.invoke('check_owner_role', { body: { uid, username: 'nobody' } });
            expect(!error, error && error.message);
            const answer = typeof data === 'string' ? JSON.parse(data) : data;
            expect(answer && answer.status === 'user_not_found', JSON.stringify(answer));
        });
        await check('realtime delivered INSERT, UPDATE and DELETE', async () => {
            await waitFor(() => changes.some((c) => c.eventType === 'DELETE'), 'the DELETE event');
            const types = new Set(changes.map((c) => c.eventType));
            expect(types.has('INSERT') && types.has('UPDATE') && types.has('DELETE'), [...types].join());
            const insert = changes.find((c) => c.eventType === 'INSERT' && c.new.pid === 'p1');
            expect(insert && insert.new.name === 'Rahim' && insert.table === 'cash_outin', JSON.stringify(insert));
            const update = changes.find((c) => c.eventType === 'UPDATE' && c.new.pid === 'p2');
            expect(update && Number(update.new.amount) === 21, JSON.stringify(update));
            const del = changes.find((c) => c.eventType === 'DELETE');
            expect(del.old && del.old.pid === 'p0', JSON.stringify(del));
        });
        await check('another account sees none of these rows', async () => {
            const other = newClient(server);
            noError(await other.auth.signUp({ email: `other-${Date.now()}@example.com`, password }), 'signUp');
            const { data } = noError(await other.from('cash_outin').select('pid'), 'select');
            expect(data.length === 0, JSON.stringify(data));
            await other.auth.signOut();
        });
        await check('sign-out ends the session and its channel', async () => {
            const token = (await supabase.auth.getSession()).data.session.access_token;
            noError(await supabase.auth.signOut(), 'signOut');
            const answer = await fetch(`${server.url}/rest/v1/cash_outin?select=pid`, {
                headers: { apikey: server.anonKey, Authorization: `Bearer ${token}` },
            });
            expect(answer.status === 401, `status ${answer.status}`);
        });
    } finally {
        if (channel)
            await supabase.removeChannel(channel).catch(() => {});
        if (schemaChannel)
            await supabase.removeChannel(schemaChannel).catch(() => {});
        supabase.realtime.disconnect();
        server.child.kill('SIGTERM');
        fs.rmSync(server.dataDir, { recursive: true, force: true });
    }

    const failed = results.filter((r) => !r.ok);
    const gaps = results.filter((r) => r.ok && r.message);
    console.log(`${results.length - failed.length - gaps.length} of ${results.length} checks passed, `
                + `${gaps.length} known gaps, ${failed.length} failed`);
    process.exit(failed.length === 0 ? 0 : 1);
}

main().catch((e) => {
    console.error(e.stack || e.message);
    process.exit(1);
});
