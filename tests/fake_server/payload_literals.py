"""Payload texts kept as the JSON string literals they arrived in.

A push of strokes is megabytes of payload text, escaped once more inside
the body's "payloadJson" strings. The server never reads a payload: it
keeps it for the pulls and the bootstraps that hand it back. So each such
string of a body in the client's compact form is kept as its literal, the
rest of the body is parsed as usual, and an answer writes the literal back
as it came instead of decoding and escaping it again. A body of any other
shape is parsed whole, as before.
"""

import json
import re

KEY = '"payloadJson":"'
# A payload is a JSON object: its literal ends with the object's brace,
# which is never escaped, and the quote after it.
LITERAL_END = '}"'
MARK = "\x00payloadLiteral:"
MARK_IN_TEXT = "\\u0000payloadLiteral:"
MARK_WRITTEN = re.compile(r'"\\u0000payloadLiteral:(\d+)"')


class PayloadLiteral:
    """A string value in its JSON form, without the quotes around it."""

    __slots__ = ("text",)

    def __init__(self, text):
        self.text = text


def _is_one_string(literal):
    # Every quote in it is escaped. A quote after an escaped backslash would
    # end the string too, but then the text before the brace was no object.
    return literal.count('"') == literal.count('\\"')


def _cut_literals(text):
    pieces, literals, at = [], [], 0
    while True:
        key = text.find(KEY, at)
        if key < 0:
            break
        start = key + len(KEY)
        end = text.find(LITERAL_END, start)
        if end < 0:
            return None
        end += 1
        literal = text[start:end]
        if not _is_one_string(literal):
            return None
        pieces.append(text[at:start])
        pieces.append(MARK_IN_TEXT + str(len(literals)))
        literals.append(literal)
        at = end
    pieces.append(text[at:])
    return "".join(pieces), literals


def _put_back(value, literals, seen):
    if isinstance(value, dict):
        for key, item in value.items():
            if key == "payloadJson" and isinstance(item, str) and item.startswith(MARK):
                index = int(item[len(MARK):])
                seen.append(index)
                value[key] = PayloadLiteral(literals[index])
            else:
                _put_back(item, literals, seen)
    elif isinstance(value, list):
        for item in value:
            _put_back(item, literals, seen)


def loads(text):
    """json.loads, with the payload strings of a compact body kept as literals."""
    if KEY not in text:
        return json.loads(text)
    cut = _cut_literals(text)
    if cut is None or text.count(KEY) != len(cut[1]):
        return json.loads(text)
    slim, literals = cut
    try:
        value = json.loads(slim)
    except ValueError:
        return json.loads(text)
    seen = []
    _put_back(value, literals, seen)
    if seen != list(range(len(literals))):
        return json.loads(text)
    return value


def dumps(value):
    """json.dumps that writes each kept literal back as it came."""
    literals = []

    def mark(item):
        if not isinstance(item, PayloadLiteral):
            raise TypeError("%r is not JSON serializable" % (item,))
        literals.append(item.text)
        return MARK + str(len(literals) - 1)

    text = json.dumps(value, default=mark)
    if not literals:
        return text
    return MARK_WRITTEN.sub(lambda found: '"' + literals[int(found.group(1))] + '"', text)
