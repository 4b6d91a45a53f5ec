"""Office document conversion tasks of the loopback test server.

POST   <api>/document-conversions          multipart "file": creates a task
GET    <api>/document-conversions/<id>     the task, in the usual envelope
GET    <api>/document-conversions/<id>/file  the converted PDF
DELETE <api>/document-conversions/<id>

Knobs, set with POST /__test/conversions (and cleared by /__test/reset):
  statuses       the status of the task at its creation and at each poll after
                 it, the last one repeating (default ["completed"])
  progress       the same for "progress" (default 50); stage likewise ("converting")
  errorMessage   sent with every status
  notPdf         the file served is not a PDF
  fileStatus     the HTTP status of the file request (default 200)
  chunked        the file goes without a Content-Length
  fileSize       the PDF served is padded to this many bytes
  envelope       false answers the creation with the bare task instead of the envelope
"""

import uuid

from aiohttp import web


def minimal_pdf():
    objects = [b"<< /Type /Catalog /Pages 2 0 R >>",
               b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
               b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] >>"]
    out = bytearray(b"%PDF-1.4\n")
    offsets = []
    for number, body in enumerate(objects, 1):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % number + body + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    for offset in offsets:
        out += b"%010d 00000 n \n" % offset
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, xref)
    return bytes(out)


PDF = minimal_pdf()


class Conversions:
    def __init__(self):
        self.reset()

    def reset(self):
        self.knobs = {}
        self.tasks = {}

    def view(self, task_id):
        task = self.tasks[task_id]
        step = task["polls"]

        def at(name, default):
            values = self.knobs.get(name, [default])
            values = values if isinstance(values, list) else [values]
            return values[min(step, len(values) - 1)]

        answer = {"conversionId": task_id, "status": at("statuses", "completed"),
                  "progress": at("progress", 50), "stage": at("stage", "converting"),
                  "errorCode": "E_TEST"}
        if "errorMessage" in self.knobs:
            answer["errorMessage"] = self.knobs["errorMessage"]
        return answer


CONVERSIONS = Conversions()


def control(name, body):
    if name != "conversions":
        return None
    CONVERSIONS.knobs = body
    return {}


async def handle(request, envelope, prefix):
    """The answer to a request under <api>/document-conversions, or None."""
    if not request.path.startswith(prefix):
        return None
    rest = request.path[len(prefix):].strip("/").split("/")
    if request.method == "POST" and rest == [""]:
        task_id = uuid.uuid4().hex
        CONVERSIONS.tasks[task_id] = {"polls": 0, "file": request.headers.get("Content-Type", "")}
        task = CONVERSIONS.view(task_id)
        if CONVERSIONS.knobs.get("envelope", True):
            return web.json_response(envelope(task))
        return web.json_response(task)
    task_id = rest[0]
    if task_id not in CONVERSIONS.tasks:
        return web.json_response(envelope(None, 404, "任务不存在"), status=404)
    if request.method == "GET" and len(rest) == 1:
        CONVERSIONS.tasks[task_id]["polls"] += 1
        return web.json_response(envelope(CONVERSIONS.view(task_id)))
    if request.method == "GET" and rest[1:] == ["file"]:
        status = CONVERSIONS.knobs.get("fileStatus", 200)
        if status != 200:
            return web.json_response(envelope(None, status, "文件不存在"), status=status)
        data = b"<html>not a pdf</html>" if CONVERSIONS.knobs.get("notPdf") else PDF
        data += b"%" * max(0, int(CONVERSIONS.knobs.get("fileSize", 0)) - len(data))
        if CONVERSIONS.knobs.get("chunked"):
            response = web.StreamResponse(headers={"Content-Type": "application/pdf"})
            response.enable_chunked_encoding()
            await response.prepare(request)
            await response.write(data)
            await response.write_eof()
            return response
        return web.Response(body=data, content_type="application/pdf")
    if request.method == "DELETE" and len(rest) == 1:
        del CONVERSIONS.tasks[task_id]
        return web.json_response(envelope(None))
    return None
