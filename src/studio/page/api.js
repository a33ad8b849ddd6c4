// Calls to the studio's server. The secret token from the address gtbstudio
// printed never leaves the page: each request is signed with it (HMAC-SHA-256
// over the method, the path, the time, a nonce and a digest of the body), and
// each answer must carry the studio's signature over its status, the
// request's signature and its own body. An answer without one comes from
// something that is not the studio (another program on its port, once it
// has stopped): the page then takes the studio for gone and sends nothing
// more. A call that gets no answer at all (a busy machine, a dropped
// connection) is not enough: the page asks the studio whether it is there,
// a few times, before it says it is gone. Before anything of the show is
// sent, a bodiless call checks that the studio is still there.
const kTokenKey = 'gtbstudio-token';

function takeToken() {
  const fromAddress = location.hash.slice(1);
  if (/^[0-9a-f]{32,}$/.test(fromAddress)) {
    sessionStorage.setItem(kTokenKey, fromAddress);
    history.replaceState(null, '', location.pathname);
  }
  return sessionStorage.getItem(kTokenKey) || '';
}

const token = takeToken();
const encoder = new TextEncoder();
let key = null;
let gone = false;

export class ApiError extends Error {
  constructor(message, status) {
    super(message);
    this.status = status;
  }
}

export const kGoneMessage = 'The studio is gone: start gtbstudio again and open the address it prints. ' +
  'Nothing more is sent from this page.';

export function hasToken() {
  return token !== '';
}

export function studioGone() {
  return gone;
}

const hex = (bytes) => Array.from(new Uint8Array(bytes), (byte) => byte.toString(16).padStart(2, '0')).join('');

async function digest(bytes) {
  return hex(await crypto.subtle.digest('SHA-256', bytes));
}

async function sign(text) {
  key ??= await crypto.subtle.importKey('raw', encoder.encode(token), { name: 'HMAC', hash: 'SHA-256' }, false,
                                        ['sign']);
  return hex(await crypto.subtle.sign('HMAC', key, encoder.encode(text)));
}

function goneError() {
  gone = true;
  return new ApiError(kGoneMessage, 0);
}

// No answer came: the connection failed or was dropped.
class NoAnswer extends Error {}

const kPatience = [250, 1000, 3000];  // milliseconds before each further try

const pause = (milliseconds) => new Promise((resolve) => setTimeout(resolve, milliseconds));

// A request the person stopped while its bytes were still going out.
export class Stopped extends Error {}

// One request and its answer, raw: XMLHttpRequest, for the progress of an
// upload as its bytes go. `sending`, for an upload: `onSent(loaded, total)`
// follows the bytes out; `stopper`, when there is one, is handed a function
// that stops the sending.
function exchange(method, path, body, headers, sending) {
  return new Promise((resolve, reject) => {
    const request = new XMLHttpRequest();
    let stopped = false;
    if (sending?.stopper)
      sending.stopper(() => { stopped = true; request.abort(); });
    request.open(method, path);
    request.responseType = 'arraybuffer';
    for (const [name, value] of Object.entries(headers))
      request.setRequestHeader(name, value);
    if (sending?.onSent)
      request.upload.onprogress = (event) => sending.onSent(event.loaded, event.total);
    request.onload = () => resolve({ status: request.status, body: request.response,
                                     signature: request.getResponseHeader('X-Studio-Signature') });
    request.onerror = request.onabort = request.ontimeout = () => reject(stopped ? new Stopped() : new NoAnswer());
    request.send(method === 'GET' ? null : body);
  });
}

// One signed request and its answer, checked; NoAnswer when none came.
async function attempt(method, path, body, headers, sending) {
  const bytes = body ?? new Uint8Array();
  const time = String(Date.now());
  const nonce = hex(crypto.getRandomValues(new Uint8Array(16)));
  const bodyDigest = await digest(bytes);
  const signature = await sign([method, path, time, nonce, bodyDigest].join('\n'));
  const answer = await exchange(method, path, bytes, {
    ...headers, 'X-Studio-Time': time, 'X-Studio-Nonce': nonce, 'X-Studio-Body': bodyDigest,
    'X-Studio-Signature': signature,
  }, sending);
  const expected = await sign(['answer', answer.status, signature, await digest(answer.body)].join('\n'));
  if (answer.signature !== expected)
    throw goneError();
  let json = {};
  try {
    json = JSON.parse(new TextDecoder().decode(answer.body));
  } catch {
    // An empty or broken body: the status says the rest.
  }
  if (answer.status < 200 || answer.status >= 300)
    throw new ApiError(json.error || `the studio answered ${answer.status}`, answer.status);
  return json;
}

// Whether the studio answers, signed, within a few tries.
async function studioAnswers() {
  for (const wait of kPatience) {
    await pause(wait);
    try {
      await attempt('GET', '/api/alive', null, {}, null);
      return true;
    } catch (error) {
      if (!(error instanceof NoAnswer))
        return false;
    }
  }
  return false;
}

async function signedCall(method, path, body, headers = {}, sending = null, again = true) {
  if (gone)
    throw new ApiError(kGoneMessage, 0);
  try {
    return await attempt(method, path, body, headers, sending);
  } catch (error) {
    if (!(error instanceof NoAnswer))
      throw error;
  }
  if (!(await studioAnswers()))
    throw goneError();
  // A question is asked once more; what changes something is left to the
  // person, who may not want it done twice.
  if (method === 'GET' && again)
    return signedCall(method, path, body, headers, sending, false);
  throw new ApiError('The studio did not answer that, though it is still there: try it again.', 0);
}

// Sends `body` only to a studio that has just proved it is there.
async function callWithBody(path, body, headers, sending) {
  await signedCall('GET', '/api/alive');
  return signedCall('POST', path, body, headers, sending);
}

export function get(path) {
  return signedCall('GET', path, null);
}

// `task`, when given, is the page's name for a long request, to follow
// and stop it by (see newTask).
export function post(path, body, task = '') {
  return callWithBody(path, encoder.encode(JSON.stringify(body)),
                      { 'Content-Type': 'application/json', ...(task ? { 'X-Task': task } : {}) });
}

// A picture or a font file, `sending` as exchange takes it.
export async function upload(path, file, sending, task = '') {
  const bytes = new Uint8Array(await file.arrayBuffer());
  return callWithBody(path, bytes, {
    'Content-Type': 'application/octet-stream', 'X-File-Name': encodeURIComponent(file.name),
    ...(task ? { 'X-Task': task } : {}),
  }, sending);
}

// A fresh name for a long request.
export function newTask() {
  return hex(crypto.getRandomValues(new Uint8Array(8)));
}
