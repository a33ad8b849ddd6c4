// Calls to the studio's server. Every call carries the secret token from
// the address gtbstudio printed; the address bar then drops it, and the
// tab keeps it for a reload.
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

export class ApiError extends Error {
  constructor(message, status) {
    super(message);
    this.status = status;
  }
}

export function hasToken() {
  return token !== '';
}

async function call(path, init) {
  init.headers = { ...init.headers, Authorization: `Bearer ${token}` };
  let response;
  try {
    response = await fetch(path, init);
  } catch {
    throw new ApiError('The studio does not answer: is gtbstudio still running?', 0);
  }
  const body = await response.json().catch(() => ({}));
  if (!response.ok)
    throw new ApiError(body.error || `${response.status} ${response.statusText}`, response.status);
  return body;
}

export function get(path) {
  return call(path, { method: 'GET' });
}

export function post(path, body) {
  return call(path, { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(body) });
}

export function upload(file) {
  return call('/api/upload', {
    method: 'POST',
    headers: { 'Content-Type': 'application/octet-stream', 'X-File-Name': encodeURIComponent(file.name) },
    body: file,
  });
}
