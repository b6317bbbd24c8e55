"""The client's own texts, read from its language files, so that the walker
finds a control by the words a person sees in either language."""

import os

LANGUAGES = {
    # name: ([Lan] type of user.xin, language file)
    "en": (1, "SimpEnglish.lang"),
    "zh": (0, "SimpChinese.lang"),
}


class Texts:
    def __init__(self, resource_dir, language):
        self.language = language
        self._table = read_lang_file(
            os.path.join(resource_dir, "Language", LANGUAGES[language][1]))

    def __call__(self, key):
        """The text of `key`, as the client falls back when it is missing:
        the part after the first '.'."""
        value = self._table.get(key, "")
        return value if value else key.split(".", 1)[-1]

    def has(self, key):
        return bool(self._table.get(key))


def read_lang_file(path):
    table = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\r\n")
            if line.startswith(";") or line.startswith("[") or "=" not in line:
                continue
            key, value = line.split("=", 1)
            table[key.strip()] = value.strip()
    return table
