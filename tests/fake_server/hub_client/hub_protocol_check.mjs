// Drives the test server's hub with the published hub client: negotiation,
// handshake, a notice after an accepted push, the client's automatic
// reconnect after the server cuts the socket (every socket, or only one
// device's), a refused handshake, and the refusal of a handshake in another
// protocol or version and of a socket that skipped the negotiation.
// Ends by itself within its deadline; exits non-zero on the first failure.
import { spawn } from "node:child_process";
import { createInterface } from "node:readline";
import { fileURLToPath } from "node:url";
import path from "node:path";
import { HttpTransportType, HubConnectionBuilder, JsonHubProtocol, LogLevel } from "@microsoft/signalr";
import WebSocket from "ws";

const here = path.dirname(fileURLToPath(import.meta.url));
const deadline = setTimeout(() => fail("the check ran past its 60 s deadline"), 60000);
let server;

function fail(why) {
  console.error("hub check failed: " + why);
  server?.kill();
  process.exit(1);
}

async function startServer() {
  server = spawn("/usr/bin/python3", [path.join(here, "..", "fake_server.py"), "--lifetime", "90", "--idle", "30"],
                 { stdio: ["ignore", "pipe", "inherit"] });
  const lines = createInterface({ input: server.stdout });
  const first = await within(20000, "the server gave no ports", new Promise((resolve) => lines.once("line", resolve)));
  return "http://127.0.0.1:" + JSON.parse(first).api;
}

async function post(base, route, body, token) {
  const headers = { "Content-Type": "application/json" };
  if (token) headers.Authorization = "Bearer " + token;
  const answer = await fetch(base + route, { method: "POST", headers, body: JSON.stringify(body) });
  return answer.json();
}

// A pending timer would keep the check running after it passed.
function within(ms, what, promise) {
  let timer;
  const expired = new Promise((_, reject) => { timer = setTimeout(() => reject(new Error(what)), ms); });
  return Promise.race([promise, expired]).finally(() => clearTimeout(timer));
}

function nextNotice(connection) {
  return new Promise((resolve) => {
    const handler = (notice) => {
      connection.off("studySetChanged", handler);
      resolve(notice);
    };
    connection.on("studySetChanged", handler);
  });
}

function hubOf(base, token, { protocol = new JsonHubProtocol(), options = {} } = {}) {
  return new HubConnectionBuilder()
    .withUrl(base + "/app-api/v1/sync/hub", { accessTokenFactory: () => token, ...options })
    .withHubProtocol(protocol)
    .withAutomaticReconnect([0, 200, 200])
    .configureLogging(LogLevel.None)
    .build();
}

// The JSON protocol under another name in its handshake.
function jsonProtocolNamed(name) {
  const protocol = new JsonHubProtocol();
  protocol.name = name;
  return protocol;
}

async function expectRefused(what, connection, because) {
  const outcome = await within(10000, what + " did not end",
                               connection.start().then(() => "started", (error) => String(error)));
  if (outcome === "started" || !outcome.includes(because)) fail(what + " ended as: " + outcome);
  await connection.stop();
}

async function push(base, token, clientChangeId) {
  const answer = await post(base, "/app-api/v1/sync/push", {
    deviceId: "device-b", studySetId: "set-1",
    changes: [{ clientChangeId, objectType: "StudySet", objectId: "set-1", operation: "upsert",
                baseRevision: clientChangeId === "c1" ? 0 : 1, payloadJson: "{}" }],
  }, token);
  if (!answer.data || answer.data.accepted.length !== 1) fail("the push was not accepted: " + JSON.stringify(answer));
}

// The published client always asks for version 1: a handshake of another
// version goes over a socket of its own, after a negotiation of its own.
async function rawHandshakeAnswer(base, token, handshake) {
  const negotiation = await (await fetch(base + "/app-api/v1/sync/hub/negotiate?negotiateVersion=1",
                                         { method: "POST", headers: { Authorization: "Bearer " + token } })).json();
  const address = base.replace("http", "ws") + "/app-api/v1/sync/hub?id=" + negotiation.connectionToken;
  const socket = new WebSocket(address, { headers: { Authorization: "Bearer " + token } });
  const answer = new Promise((resolve, reject) => {
    socket.once("open", () => socket.send(JSON.stringify(handshake) + "\x1e"));
    socket.once("message", (data) => resolve(String(data)));
    socket.once("error", reject);
  });
  try {
    return await within(5000, "no answer to the handshake", answer);
  } finally {
    socket.terminate();
  }
}

async function main() {
  const base = await startServer();
  const login = await post(base, "/app-api/v1/auth/login/password",
                           { phone: "13800138000", password: "secret123", deviceId: "device-a", deviceType: "pc" });
  const token = login.data.accessToken;
  // The server takes pushes only into a set this device enabled.
  const enabled = await post(base, "/app-api/v1/sync/study-sets/enable",
                             { studySetId: "set-1", deviceId: "device-b", name: "集" }, token);
  if (!enabled.data) fail("the set was not enabled: " + JSON.stringify(enabled));

  const connection = hubOf(base, token);
  await within(10000, "the hub connection did not start", connection.start());

  let notice = nextNotice(connection);
  await push(base, token, "c1");
  const first = await within(5000, "no notice after the push", notice);
  if (first.studySetId !== "set-1" || first.changedByDeviceId !== "device-b") {
    fail("the notice names the wrong set or device: " + JSON.stringify(first));
  }

  // A cut aimed at one device's sign-in leaves the other device connected.
  const other = await post(base, "/app-api/v1/auth/login/password",
                           { phone: "13800138000", password: "secret123", deviceId: "device-c", deviceType: "pc" });
  const second = hubOf(base, other.data.accessToken);
  await within(10000, "the second device's connection did not start", second.start());
  let firstCut = false;
  connection.onreconnecting(() => { firstCut = true; });
  const secondBack = new Promise((resolve) => second.onreconnected(resolve));
  const aimed = await post(base, "/__test/hubDrop", { deviceId: "device-c" });
  if (aimed.dropped !== 1) fail("the aimed cut dropped " + JSON.stringify(aimed));
  await within(10000, "the cut device did not reconnect", secondBack);
  if (firstCut) fail("the cut aimed at one device reached the other's connection");
  await second.stop();

  const reconnected = new Promise((resolve) => connection.onreconnected(resolve));
  await post(base, "/__test/hubDrop", {});
  await within(10000, "the client did not reconnect after the cut", reconnected);
  notice = nextNotice(connection);
  await push(base, token, "c2");
  await within(5000, "no notice after the reconnect", notice);
  await connection.stop();

  const versionTwo = await rawHandshakeAnswer(base, token, { protocol: "json", version: 2 });
  if (!versionTwo.includes("does not support version 2")) fail("a handshake in version 2 was answered " + versionTwo);
  const versionOne = await rawHandshakeAnswer(base, token, { protocol: "json", version: 1 });
  if (versionOne !== "{}\x1e") fail("a handshake in version 1 was answered " + versionOne);
  await expectRefused("a handshake in another protocol", hubOf(base, token, { protocol: jsonProtocolNamed("xml") }),
                      "'xml' is not supported");
  await expectRefused("a socket without negotiation",
                      hubOf(base, token, { options: { skipNegotiation: true, transport: HttpTransportType.WebSockets } }),
                      "connection ID is not present");
  await post(base, "/__test/hubKnobs", { handshakeError: "refused by the test" });
  await expectRefused("the refused handshake", hubOf(base, token), "refused by the test");

  console.log("hub check passed");
  clearTimeout(deadline);
  server.kill();
}

main().catch((error) => fail(String(error?.stack ?? error)));
