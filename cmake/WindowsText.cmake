# cmake -DFROM=text -DTO=text.txt -P WindowsText.cmake: a copy of a text with
# Windows line ends, which Notepad before Windows 10 1809 needs.
file(READ "${FROM}" content)
string(REPLACE "\r\n" "\n" content "${content}")
string(REPLACE "\n" "\r\n" content "${content}")
file(WRITE "${TO}" "${content}")
