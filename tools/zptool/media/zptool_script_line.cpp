// The words of a script line (zptool_script_line.h).
#include "zptool_script_line.h"

#include <cstdio>

bool ToolSplitScriptLine(const std::string& line, std::vector<std::string>& words)
{
    words.clear();
    size_t i = 0;
    while (i < line.size())
    {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r'))
            ++i;
        if (i >= line.size() || line[i] == '#')
            break;
        std::string word;
        if (line[i] == '"')
        {
            ++i;
            bool closed = false;
            while (i < line.size())
            {
                char c = line[i++];
                if (c == '"')
                {
                    closed = true;
                    break;
                }
                if (c == '\\')
                {
                    if (i >= line.size())
                        return false;
                    const char e = line[i++];
                    switch (e)
                    {
                    case 'n': c = '\n'; break;
                    case 't': c = '\t'; break;
                    case 'r': c = '\r'; break;
                    case '\\': c = '\\'; break;
                    case '"': c = '"'; break;
                    case '0': c = '\0'; break;
                    default: return false;
                    }
                }
                word += c;
            }
            if (!closed)
                return false;
        }
        else
            while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r')
                word += line[i++];
        words.push_back(word);
    }
    return true;
}

int ToolRunScriptLines(const std::string& text, const std::function<std::string(const std::vector<std::string>&)>& run,
                       const char* errorPrefix, const std::function<void()>& after)
{
    return ToolRunScriptLines(
        text, [&run](const std::vector<std::string>& words, const std::string&) { return run(words); }, errorPrefix,
        after);
}

int ToolRunScriptLines(const std::string& text,
                       const std::function<std::string(const std::vector<std::string>&, const std::string&)>& run,
                       const char* errorPrefix, const std::function<void()>& after)
{
    size_t start = 0;
    int lineNumber = 0;
    while (start < text.size())
    {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        ++lineNumber;
        std::vector<std::string> words;
        std::string error;
        if (!ToolSplitScriptLine(line, words))
            error = "bad quoting";
        else if (words.empty())
            continue;
        else
            error = run(words, line);
        if (after)
            after();
        if (!error.empty())
        {
            std::printf("%s%d: %s\n", errorPrefix, lineNumber, error.c_str());
            return 1;
        }
    }
    return 0;
}
