// Drives the test server's hub with the published hub client: negotiation,
// handshake, a notice after an accepted push, the client's automatic
// reconnect after the server cuts the socket (every socket, or only one
// device's), and a refused handshake. Ends by itself within its deadline;
// exits non-zero on the first failure.
import { spawn } from "node:child_process";
import { createInterface } from "node:readline";
import { fileURLToPath } from "node:url";
import path from "node:path";
import { HubConnectionBuilder, LogLevel } from "@microsoft/signalr";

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

function hubOf(base, token) {
  return new HubConnectionBuilder()
    .withUrl(base + "/app-api/v1/sync/hub", { accessTokenFactory: () => token })
    .withAutomaticReconnect([0, 200, 200])
    .configureLogging(LogLevel.None)
    .build();
}

async function push(base, token, clientChangeId) {
  const answer = await post(base, "/app-api/v1/sync/push", {
    deviceId: "device-b", studySetId: "set-1",
    changes: [{ clientChangeId, objectType: "StudySet", objectId: "set-1", operation: "upsert",
                baseRevision: clientChangeId === "c1" ? 0 : 1, payloadJson: "{}" }],
  }, token);
  if (!answer.data || answer.data.accepted.length !== 1) fail("the push was not accepted: " + JSON.stringify(answer));
}

async function main() {
  const base = await startServer();
  const login = await post(base, "/app-api/v1/auth/login/password",
                           { phone: "13800138000", password: "secret123", deviceId: "device-a", deviceType: "pc" });
  const token = login.data.accessToken;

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

  await post(base, "/__test/hubKnobs", { handshakeError: "refused by the test" });
  const refused = hubOf(base, token);
  const outcome = await within(10000, "the refused handshake did not end",
                               refused.start().then(() => "started", (error) => String(error)));
  if (!outcome.includes("refused by the test")) fail("the refused handshake ended as: " + outcome);

  console.log("hub check passed");
  clearTimeout(deadline);
  server.kill();
}

main().catch((error) => fail(String(error?.stack ?? error)));
