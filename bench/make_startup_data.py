#!/usr/bin/env python3
"""Writes a catalogue of N regions on loopback hosts for the start-up benchmark.

usage: bench/make_startup_data.py [--help] REGIONS OUTPUT_DIR

The files are the fixture server's five resources (see tools/demo-data): the
catalogue (GBK JSON), a location answer for every host, and the three status
resources naming every region. Region i lives on 127.0.(2 + i // 250).(1 + i % 250),
so every host is a dotted loopback address: no name is ever looked up.
"""
import json
import os
import sys

DIGITS = "零一二三四五六七八九"


def chinese_number(n):
    """n (1..999) in Chinese numerals, as the catalogue's old names spell it."""
    text = ""
    if n >= 100:
        text += DIGITS[n // 100] + "百"
        n %= 100
        if 0 < n < 10:
            text += "零"
    if n >= 10:
        text += (DIGITS[n // 10] if n >= 20 or text else "") + "十"
        n %= 10
    return text + (DIGITS[n] if n else "")


def host(i):
    return "127.0.%d.%d" % (2 + i // 250, 1 + i % 250)


def write(out, name, text, encoding):
    with open(os.path.join(out, name), "wb") as f:
        f.write(text.encode(encoding))


def main():
    if "--help" in sys.argv or "-h" in sys.argv or len(sys.argv) != 3:
        print(__doc__.strip())
        sys.exit(0 if "--help" in sys.argv or "-h" in sys.argv else 2)
    count, out = int(sys.argv[1]), sys.argv[2]
    os.makedirs(out, exist_ok=True)
    # Names repeat their numbers past 999: only the last two digits are shown.
    regions = [("电信" + chinese_number(i % 999 + 1), "大区%d" % (i + 1), host(i)) for i in range(count)]
    catalogue = [{"old_name": old, "new_name": new, "domain": h} for old, new, h in regions]
    write(out, "gameserver.json", json.dumps(catalogue, ensure_ascii=False), "gbk")
    info = ",".join("'%d':'%s'" % (i + 1, new) for i, (_, new, _) in enumerate(regions))
    write(out, "LOL_SERVER_STATUS.js",
          "var RegionStatus = {\nServerInfo : {%s},\nServerStatus : {'0':'正常'},\nupdated : 1}\n"
          % info, "gbk")
    write(out, "getServerStatus.php",
          "[{%s},{}]" % ",".join('"%d":"0"' % (i + 1) for i in range(count)), "ascii")
    write(out, "lol_server_select.js",
          "LOLServerSelect.STD_DATA=[%s];\n"
          % ",".join('{t:"%s",status:"1"}' % new for _, new, _ in regions), "gbk")
    answers = {h: {"code": 0, "data": {"ip": h, "country": "中国", "area": "华东", "region": "浙江省",
                                       "city": "杭州市", "county": "", "isp": "电信"}}
               for _, _, h in regions}
    write(out, "ipinfo.json", json.dumps(answers, ensure_ascii=True), "ascii")


if __name__ == "__main__":
    main()
