"""Blob download addresses of the sync API and the object storage's GET /obj/<key>.

Blobs come from two places: those committed through the upload path of the
main server (their bytes are the upload session's) and those a test seeds
with the control call "blobObjects": a list of {blobId, studySetId, content
(base64) or size, mimeType} plus the knobs of the object:
  status      answer this HTTP status instead of the bytes (404, 500, ...)
  redirect    answer 302 to another object of the same bytes first
  corrupt     serve bytes whose first byte differs from the digest's
  stallAfterBytes  send that many bytes, then nothing
  chunked     no Content-Length
  delayMs     wait before answering
The answer lists each seeded blob with its sha256 and sizeBytes. The control
call "blobDownloads" gives the most object GETs that ran at the same time.
"""

import asyncio
import base64
import hashlib

from aiohttp import web


class BlobDownloadState:
    def __init__(self):
        self.reset()

    def reset(self):
        self.objects = {}  # key -> {"bytes", knobs...}
        self.blobs = {}    # blobId -> {"blobId", "objectKey", ...}
        self.running = 0
        self.max_running = 0


DOWNLOADS = BlobDownloadState()
server = None  # the main module, set by install()


def _content(described):
    if "content" in described:
        return base64.b64decode(described["content"])
    size = int(described.get("size", 0))
    pattern = bytes(range(256))
    return (pattern * (size // 256 + 1))[:size]


def _seed(items):
    seeded = []
    for item in items:
        data = _content(item)
        key = "objects/%s" % item["blobId"]
        described = dict(item, bytes=data, contentType=item.get("mimeType", "application/octet-stream"))
        if item.get("redirect"):
            DOWNLOADS.objects[key + "-moved"] = dict(described, redirect=False)
            described["redirectTo"] = "%s/obj/%s-moved" % (server.files_base, key)
        DOWNLOADS.objects[key] = described
        DOWNLOADS.blobs[item["blobId"]] = {"blobId": item["blobId"], "objectKey": key,
                                           "studySetId": item.get("studySetId", "")}
        seeded.append({"blobId": item["blobId"], "sha256": hashlib.sha256(data).hexdigest(),
                       "sizeBytes": len(data)})
    return seeded


def _object_key(blob_id):
    if blob_id in DOWNLOADS.blobs:
        return DOWNLOADS.blobs[blob_id]["objectKey"]
    for blob in server.state.blobs.values():
        if blob["blobId"] == blob_id:
            return blob["objectKey"]
    return None


def _address(blob_id):
    key = _object_key(blob_id)
    if key is None:
        return None
    return {"blobId": blob_id, "downloadUrl": "%s/obj/%s?sig=%s" % (server.files_base, key, blob_id),
            "expiresAt": "2099-01-01T00:00:00Z"}


async def download_url(request, body, phone):
    blob_id = request.path.split("/")[-2]
    address = _address(blob_id)
    return server.fail(1901, "文件不存在") if address is None else server.ok(address)


async def download_urls(request, body, phone):
    items = [a for a in (_address(i) for i in body.get("blobIds", [])) if a is not None]
    return server.ok({"items": items})


def _stored_bytes(key):
    if key in DOWNLOADS.objects:
        return DOWNLOADS.objects[key]
    for session in server.state.upload_sessions.values():
        if session["uploadObjectKey"] == key and session["data"] is not None:
            return {"bytes": session["data"]}
    return None


async def serve_object(request):
    described = _stored_bytes(request.path[len("/obj/"):])
    if described is None:
        return web.Response(status=404, text="no such object")
    DOWNLOADS.running += 1
    DOWNLOADS.max_running = max(DOWNLOADS.max_running, DOWNLOADS.running)
    try:
        if described.get("delayMs"):
            await asyncio.sleep(described["delayMs"] / 1000)
        return await server.serve_described_file(request, described)
    finally:
        DOWNLOADS.running -= 1


def control(name, body):
    if name == "reset":
        DOWNLOADS.reset()
        return None
    if name == "blobObjects":
        return _seed(body if isinstance(body, list) else [body])
    if name == "blobDownloads":
        return {"maxConcurrent": DOWNLOADS.max_running}
    return None


def route(method, path):
    """The handler of a blob address path of the API listener, or None."""
    if method == "GET" and path.startswith(server.API + "/sync/blob/") and path.endswith("/download-url"):
        return server.authed(download_url)
    return None


def install(main):
    global server
    server = main
    main.ROUTES[("POST", main.API + "/sync/blob/download-urls")] = main.authed(download_urls)
