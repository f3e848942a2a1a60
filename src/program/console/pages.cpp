/*
 * Holds the console's only page, its stylesheet and its script as raw string literals, and builds
 * the sign-in page on each call. The page lays out four tabbed sections whose element ids the
 * script fills. The script first fetches a CSRF token from /api/session and sends it with every
 * POST. On any 401 it reloads, so the server can answer with the sign-in page. It keeps one
 * EventSource open for the log and reloads the visible tab's data after each change. LoginPage
 * escapes its message and posts the access code to /login.
 */
#include "program/console/pages.h"

namespace wxp::program::console {

// Each section's id equals the data-tab value of its nav button, which show() relies on to switch
// sections; every section but the overview starts hidden. The flow form's fields are read by their
// names (trigger, keywords, action, value) when it is submitted.
const std::string_view kAppPage = R"html(<!doctype html>
<html lang="zh-CN"><head><meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>wxpilot 网页控制台</title><link rel="stylesheet" href="/app.css"></head>
<body>
<header><nav id="tabs">
<button data-tab="overview" class="on">概览</button><button data-tab="log">日志</button>
<button data-tab="flows">自动回复</button><button data-tab="broadcast">群发</button>
</nav><button id="logout" class="quiet">退出</button></header>
<p id="error" role="alert"></p>
<main>
<section id="overview">
<div class="card"><h2 id="who">正在连接…</h2><img id="picture" alt="二维码或头像" hidden></div>
<div class="card"><h2>自动回复</h2><p id="answering"></p>
<button id="answer-start">开始</button> <button id="answer-stop">停止</button></div>
<div class="card"><h2>群发</h2><div id="broadcasts"></div></div>
<div class="card"><h2>最近提示</h2><ul id="lines" class="lines"></ul></div>
</section>
<section id="log" hidden>
<div class="card"><input id="log-search" type="search" placeholder="搜索">
<table><thead><tr><th>名称</th><th>类型</th><th>内容</th><th>动作</th><th>详情</th><th>状态</th></tr></thead>
<tbody id="log-rows"></tbody></table><ul id="log-notices" class="lines"></ul></div>
</section>
<section id="flows" hidden>
<div class="card"><h2>流程</h2><table><thead><tr><th>类型</th><th>关键词</th><th>动作</th><th>内容</th><th></th></tr></thead>
<tbody id="flow-rows"></tbody></table>
<form id="flow-add" class="row">
<select name="trigger"><option>消息类型</option><option>红包类型</option></select>
<input name="keywords" placeholder="关键词（用 | 分隔；任何消息）">
<select name="action"><option>发送消息</option><option>拉他进群</option></select>
<input name="value" placeholder="回复内容或群名（用 , 分隔）">
<button>添加</button></form></div>
<div class="card"><h2>好友申请</h2>
<label><input id="auto-accept" type="checkbox"> 自动通过好友申请</label>
<form id="greeting-form" class="row"><input id="greeting" placeholder="打招呼（留空不发送）"><button>保存</button></form></div>
</section>
<section id="broadcast" hidden>
<div class="card row"><select id="bc-list"><option value="group">群群发</option><option value="friend">好友群发</option></select>
<span id="bc-line"></span> <button id="bc-toggle"></button></div>
<div class="card"><h2>内容</h2><ul id="bc-contents" class="items"></ul>
<form id="bc-add" class="row"><textarea id="bc-text" rows="2" placeholder="新内容"></textarea><button>添加</button></form></div>
<div class="card"><h2>设置</h2><form id="bc-settings" class="row">
<label>间隔（秒）<input id="bc-interval" inputmode="numeric" size="6"></label>
<label>轮数（0 不限）<input id="bc-rounds" inputmode="numeric" size="6"></label><button>保存</button></form></div>
<div class="card"><h2>对象</h2><div class="row"><input id="bc-search" type="search" placeholder="搜索">
<button id="bc-all">全选</button><button id="bc-none">全不选</button></div><ul id="bc-contacts" class="items"></ul></div>
</section>
</main><script src="/app.js"></script></body></html>
)html";

// Layout only. The picture scales with pixelated rendering so that its pixels stay crisp when it
// is enlarged, and table cells break long words so wide content cannot stretch the card.
const std::string_view kAppStyle = R"css(
*{box-sizing:border-box}body{margin:0;font:15px/1.5 system-ui,sans-serif;background:#f3f4f6;color:#111}
header{display:flex;justify-content:space-between;align-items:center;background:#1f7a4d;padding:4px 8px}
nav button,header button{background:none;border:0;color:#fff;padding:8px 10px;font-size:15px}
nav button.on{border-bottom:2px solid #fff;font-weight:bold}
main{max-width:960px;margin:0 auto;padding:8px}
.card{background:#fff;border-radius:6px;padding:10px 12px;margin:8px 0;overflow-x:auto}
h2{font-size:16px;margin:0 0 6px}#picture{max-width:240px;width:100%;image-rendering:pixelated}
table{border-collapse:collapse;width:100%}td,th{border-bottom:1px solid #e5e7eb;padding:4px;text-align:left;vertical-align:top;word-break:break-all}
.row{display:flex;flex-wrap:wrap;gap:6px;align-items:center}.row input,.row textarea{flex:1 1 160px}
input,select,textarea,button{font:inherit;padding:5px}.lines{margin:0;padding-left:18px;font-size:13px}
.items{list-style:none;padding:0;margin:0}.items li{display:flex;gap:6px;align-items:center;padding:3px 0;border-bottom:1px solid #eee}
.items li span{flex:1;word-break:break-all}#error{color:#b91c1c;margin:8px;min-height:0}
.login{max-width:360px;margin:15vh auto;background:#fff;padding:20px;border-radius:6px}
.login input{width:100%;margin:8px 0}.quiet{opacity:.85}
)css";

// Nodes are built through el with textContent, so server text shows as text, not markup. post
// reads the body before checking the status so an error reply's "error" field reaches the error
// line, and returns null on failure so callers skip their follow-up. Log rows are keyed by entry
// id, so a repeated entry replaces its row. The picture is fetched again only when its version
// changes. Fields that have focus are not overwritten on reload. Only the overview polls, every 3
// seconds while the page is visible.
const std::string_view kAppScript = R"js('use strict';
let csrf = '';
let tab = 'overview';
let pictureShown = -1;
const $ = (id) => document.getElementById(id);
function el(tag, text) {
  const e = document.createElement(tag);
  if (text !== undefined) e.textContent = String(text);
  return e;
}
function button(text, onClick) {
  const b = el('button', text);
  b.type = 'button';
  b.addEventListener('click', onClick);
  return b;
}
function showError(text) { $('error').textContent = text || ''; }
async function get(path) {
  const r = await fetch(path, { credentials: 'same-origin' });
  if (r.status === 401) { location.reload(); throw new Error('signed out'); }
  return r.json();
}
async function post(path, body) {
  const r = await fetch(path, {
    method: 'POST', credentials: 'same-origin',
    headers: { 'Content-Type': 'application/json', 'X-CSRF-Token': csrf },
    body: JSON.stringify(body),
  });
  const reply = await r.json().catch(() => ({}));
  if (r.status === 401) { location.reload(); return null; }
  if (!r.ok) { showError(reply.error || ('错误 ' + r.status)); return null; }
  showError('');
  return reply;
}
const answeringText = { off: '已停止', running: '运行中', held: '等待登录后继续' };

async function loadOverview() {
  const o = await get('/api/overview');
  $('who').textContent = o.session === 'signedIn' ? (o.account || '已登录')
    : o.session === 'resuming' ? '正在登录…' : '请用手机微信扫描二维码登录';
  const img = $('picture');
  if (o.hasPicture && pictureShown !== o.picture) {
    img.src = '/api/picture?v=' + o.picture;
    pictureShown = o.picture;
  }
  img.hidden = !o.hasPicture;
  $('answering').textContent = '自动回复' + (answeringText[o.answering] || o.answering) +
    '，待处理 ' + o.waiting + ' 条';
  const list = $('broadcasts');
  list.replaceChildren();
  for (const b of o.broadcasts) {
    const p = el('p');
    p.append(el('strong', b.title + '：'), el('span', b.line + ' '),
      button(b.on ? '停止' : '开启', () => post('/api/work', { work: b.list, on: !b.on }).then(refresh)));
    list.append(p);
  }
  $('lines').replaceChildren(...o.lines.slice(-12).reverse().map((l) => el('li', l)));
}

function startLog() {
  const rows = new Map();
  const source = new EventSource('/api/events');
  source.onmessage = (message) => {
    const item = JSON.parse(message.data);
    if (item.kind === 'notice') {
      const notices = $('log-notices');
      notices.prepend(el('li', item.text));
      while (notices.children.length > 200) notices.lastChild.remove();
      return;
    }
    const tr = el('tr');
    for (const key of ['name', 'type', 'content', 'action', 'detail', 'status']) tr.append(el('td', item[key]));
    const old = rows.get(item.entry);
    if (old) old.replaceWith(tr); else $('log-rows').prepend(tr);
    rows.set(item.entry, tr);
    filterLog();
  };
}
function filterLog() {
  const q = $('log-search').value.trim();
  for (const tr of $('log-rows').children) tr.hidden = q !== '' && !tr.textContent.includes(q);
}

async function loadFlows() {
  const f = await get('/api/flows');
  const body = $('flow-rows');
  body.replaceChildren();
  f.flows.forEach((flow, i) => {
    const tr = el('tr');
    for (const key of ['trigger', 'keywords', 'action', 'value']) tr.append(el('td', flow[key]));
    const td = el('td');
    td.append(
      button('↑', () => i > 0 && post('/api/flows', { op: 'move', from: i, to: i - 1 }).then(loadFlows)),
      button('↓', () => i + 1 < f.flows.length && post('/api/flows', { op: 'move', from: i, to: i + 1 }).then(loadFlows)),
      button('删除', () => post('/api/flows', { op: 'delete', index: i }).then(loadFlows)));
    tr.append(td);
    body.append(tr);
  });
  $('auto-accept').checked = f.autoAccept;
  if (document.activeElement !== $('greeting')) $('greeting').value = f.greeting;
}

function currentList() { return $('bc-list').value; }
async function loadBroadcast() {
  const list = currentList();
  const b = await get('/api/broadcast?list=' + list);
  $('bc-line').textContent = b.line;
  const toggle = $('bc-toggle');
  toggle.textContent = b.on ? '停止' : '开启';
  toggle.onclick = () => post('/api/work', { work: list, on: !b.on }).then(loadBroadcast);
  $('bc-contents').replaceChildren(...b.contents.map((text, i) => {
    const li = el('li');
    li.append(el('span', text), button('删除', () =>
      post('/api/contents', { list, op: 'delete', index: i }).then(loadBroadcast)));
    return li;
  }));
  if (document.activeElement !== $('bc-interval')) $('bc-interval').value = b.interval;
  if (document.activeElement !== $('bc-rounds')) $('bc-rounds').value = b.rounds;
  $('bc-contacts').replaceChildren(...b.contacts.map((c, i) => {
    const li = el('li');
    const box = el('input');
    box.type = 'checkbox';
    box.checked = c.ticked;
    box.addEventListener('change', () => post('/api/ticks', { list, op: 'set', index: i, ticked: box.checked }));
    li.append(box, el('span', c.name));
    return li;
  }));
  filterContacts();
}
function filterContacts() {
  const q = $('bc-search').value.trim();
  for (const li of $('bc-contacts').children) li.hidden = q !== '' && !li.textContent.includes(q);
}

const loaders = { overview: loadOverview, flows: loadFlows, broadcast: loadBroadcast, log: async () => {} };
function refresh() { return loaders[tab]().catch(() => {}); }
function show(name) {
  tab = name;
  for (const b of document.querySelectorAll('#tabs button')) b.classList.toggle('on', b.dataset.tab === name);
  for (const s of document.querySelectorAll('main section')) s.hidden = s.id !== name;
  refresh();
}

async function main() {
  csrf = (await get('/api/session')).csrf;
  for (const b of document.querySelectorAll('#tabs button')) b.addEventListener('click', () => show(b.dataset.tab));
  $('logout').addEventListener('click', () => post('/logout', {}).then(() => location.reload()));
  $('answer-start').addEventListener('click', () => post('/api/work', { work: 'answering', on: true }).then(refresh));
  $('answer-stop').addEventListener('click', () => post('/api/work', { work: 'answering', on: false }).then(refresh));
  $('log-search').addEventListener('input', filterLog);
  $('flow-add').addEventListener('submit', (e) => {
    e.preventDefault();
    const form = e.target;
    const flow = { op: 'add' };
    for (const key of ['trigger', 'keywords', 'action', 'value']) flow[key] = form.elements[key].value;
    post('/api/flows', flow).then((ok) => { if (ok) { form.reset(); loadFlows(); } });
  });
  $('auto-accept').addEventListener('change', (e) => post('/api/answering', { autoAccept: e.target.checked }));
  $('greeting-form').addEventListener('submit', (e) => {
    e.preventDefault();
    post('/api/answering', { greeting: $('greeting').value });
  });
  $('bc-list').addEventListener('change', loadBroadcast);
  $('bc-add').addEventListener('submit', (e) => {
    e.preventDefault();
    post('/api/contents', { list: currentList(), op: 'add', text: $('bc-text').value })
      .then((ok) => { if (ok) { $('bc-text').value = ''; loadBroadcast(); } });
  });
  $('bc-settings').addEventListener('submit', (e) => {
    e.preventDefault();
    post('/api/settings', { list: currentList(), interval: $('bc-interval').value, rounds: $('bc-rounds').value })
      .then(loadBroadcast);
  });
  $('bc-all').addEventListener('click', () => post('/api/ticks', { list: currentList(), op: 'all' }).then(loadBroadcast));
  $('bc-none').addEventListener('click', () => post('/api/ticks', { list: currentList(), op: 'none' }).then(loadBroadcast));
  $('bc-search').addEventListener('input', filterContacts);
  startLog();
  show('overview');
  // The overview follows the work while the browser shows it; the lists change only here.
  setInterval(() => { if (!document.hidden && tab === 'overview') refresh(); }, 3000);
}
main();
)js";

// Built on each call: a fixed head and tail around an optional error paragraph.
std::string LoginPage(std::string_view message) {
    std::string page = R"html(<!doctype html>
<html lang="zh-CN"><head><meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>wxpilot 网页控制台 · 登录</title><link rel="stylesheet" href="/app.css"></head>
<body><form class="login" method="post" action="/login"><h2>wxpilot 网页控制台</h2>
)html";
    if (!message.empty()) {
        page += "<p id=\"error\">";
        // Escapes the three characters that can open markup or an entity; quotes are left as they
        // are because the text goes into element content, not an attribute. For example, "a<b&c"
        // becomes "a&lt;b&amp;c".
        for (const char c : message) {
            if (c == '<')
                page += "&lt;";
            else if (c == '>')
                page += "&gt;";
            else if (c == '&')
                page += "&amp;";
            else
                page += c;
        }
        page += "</p>\n";
    }
    // The form posts the field named code to /login; required keeps the browser from sending it
    // empty.
    page +=
        R"html(<label>访问码<input id="code" name="code" type="password" autocomplete="current-password" autofocus required></label>
<button>登录</button></form></body></html>
)html";
    return page;
}

}  // namespace wxp::program::console
