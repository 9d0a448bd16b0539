#include <string>

#include "client/cli/completion.h"
#include "client/cli/completion_table.h"

namespace vrex::cli {
namespace {

// `text` in PowerShell's single quotes (a quote is doubled there).
std::string PsQuote(const std::string& text) {
  std::string out = "'";
  for (char c : completion::OneLine(text)) {
    out.push_back(c);
    if (c == '\'') out.push_back('\'');
  }
  return out + "'";
}

std::string Array(const std::vector<std::string>& words) {
  std::string out = "@(";
  for (size_t i = 0; i < words.size(); ++i) out += (i == 0 ? "" : ", ") + PsQuote(words[i]);
  return out + ")";
}

using Entries = std::vector<std::pair<std::string, std::string>>;  // key, value (a literal)

// A table with case-sensitive keys ("-a" and "-A" may both be options).
std::string Table(const std::string& name, const Entries& entries) {
  std::string out =
      "$" + name + " = [System.Collections.Hashtable]::new([System.StringComparer]::Ordinal)\n";
  for (const auto& [key, value] : entries) {
    out += "$" + name + "[" + PsQuote(key) + "] = " + value + "\n";
  }
  return out;
}

// The walk over the words typed so far, and the completer.
constexpr const char* kFunctions = R"PS1(
# What may stand at the cursor: sub-commands (after "help" too), the options after a dash, an
# option's choices or the files of its pattern. Nothing where any word goes: PowerShell then
# offers file names itself.
function __P_Complete([string[]] $Words, [string] $Current) {
    $cmdpath = ROOT
    $walking = $true
    $options = $true
    $help = $false
    $valueOf = ''
    foreach ($word in $Words) {
        if ($valueOf) {
            $valueOf = ''
            continue
        }
        if ($options -and $word -like '-?*') {
            if ($word -eq '--') {
                $options = $false
                $walking = $false
            } elseif ($word -notlike '*=*' -and $__P_ValueOptions[$cmdpath] -ccontains $word) {
                $valueOf = $word
            }
            continue
        }
        if ($walking -and -not $help -and $cmdpath -ceq ROOT -and $word -ceq 'help' -and
            $__P_Commands[$cmdpath] -ccontains 'help') {
            $help = $true  # the words after it name a command from the root down
        } elseif ($walking -and $__P_Commands[$cmdpath] -ccontains $word) {
            $cmdpath = "$cmdpath $word"
        } else {
            $walking = $false
        }
    }
    $found = @()
    if ($valueOf) {
        $key = "$cmdpath $valueOf"
        if ($__P_ValueChoices.ContainsKey($key)) {
            $found = @($__P_ValueChoices[$key] | ForEach-Object { __P_Item $_ $_ })
        } elseif ($__P_ValueFiles.ContainsKey($key)) {
            $pattern = $__P_ValueFiles[$key]
            $at = [Math]::Max($Current.LastIndexOf('/'), $Current.LastIndexOf('\'))
            $folder = if ($at -ge 0) { $Current.Substring(0, $at + 1) } else { '' }
            $found = @(Get-ChildItem -Force -Path ($Current + '*') -ErrorAction SilentlyContinue |
                Where-Object { $_.PSIsContainer -or $_.Name -like $pattern } |
                ForEach-Object {
                    $name = $folder + $_.Name
                    if ($_.PSIsContainer) { $name += [IO.Path]::DirectorySeparatorChar }
                    __P_Item $name $name
                })
        }
    } elseif ($options -and -not $help -and $Current -like '-*') {
        $found = @($__P_Options[$cmdpath] | ForEach-Object { __P_Item $_ $__P_Help["$cmdpath $_"] })
    } elseif ($walking) {
        $found = @($__P_Commands[$cmdpath] | Where-Object { -not ($help -and $_ -ceq 'help') } |
            ForEach-Object { __P_Item $_ $__P_Help["$cmdpath $_"] })
    }
    $found | Where-Object { $_.Text -clike "$([WildcardPattern]::Escape($Current))*" }
}

function __P_Item([string] $Text, [string] $Tip) {
    [pscustomobject]@{ Text = $Text; Tip = $(if ($Tip) { $Tip } else { $Text }) }
}

Register-ArgumentCompleter -Native -CommandName ROOT, ROOT_EXE -ScriptBlock {
    param($wordToComplete, $commandAst, $cursorPosition)
    # The words before the cursor, without the command's own name; the one being typed apart.
    $words = @($commandAst.CommandElements |
        Where-Object { $_.Extent.EndOffset -lt $cursorPosition -or
            ($_.Extent.EndOffset -eq $cursorPosition -and -not $wordToComplete) } |
        Select-Object -Skip 1 |
        ForEach-Object {
            if ($_ -is [System.Management.Automation.Language.StringConstantExpressionAst]) {
                $_.Value
            } else {
                $_.Extent.Text
            }
        })
    foreach ($item in @(__P_Complete $words "$wordToComplete")) {
        [System.Management.Automation.CompletionResult]::new(
            $item.Text, $item.Text, 'ParameterValue', $item.Tip)
    }
}
)PS1";

}  // namespace

std::string PowerShellCompletionScript(Command& root) {
  const std::string prefix = completion::Identifier(root.Name());
  auto rows = completion::Table(root);
  Entries commands, options, value_options, help, value_choices, value_files;
  for (const auto& row : rows) {
    std::vector<std::string> names, option_names;
    for (const auto& [name, description] : row.commands) {
      names.push_back(name);
      help.emplace_back(row.path + " " + name, PsQuote(description));
    }
    for (const auto& [name, text] : row.options) {
      option_names.push_back(name);
      help.emplace_back(row.path + " " + name, PsQuote(text));
    }
    commands.emplace_back(row.path, Array(names));
    options.emplace_back(row.path, Array(option_names));
    value_options.emplace_back(row.path, Array(row.value_options));
    for (const auto& value : row.values) {
      std::string key = row.path + " " + value.option;
      if (!value.choices.empty()) value_choices.emplace_back(key, Array(value.choices));
      if (!value.file_pattern.empty()) value_files.emplace_back(key, PsQuote(value.file_pattern));
    }
  }
  std::string p = "__" + prefix;
  std::string script = "# PowerShell completion for " + root.Name() +
                       "; load it with: . FILE (add that line to $PROFILE)\n\n";
  script += Table(p + "_Commands", commands);
  script += Table(p + "_Options", options);
  script += Table(p + "_ValueOptions", value_options);
  script += Table(p + "_Help", help);
  script += Table(p + "_ValueChoices", value_choices);
  script += Table(p + "_ValueFiles", value_files);
  std::string functions = completion::Replace(kFunctions, "__P_", p + "_");
  functions = completion::Replace(functions, "ROOT_EXE", PsQuote(root.Name() + ".exe"));
  functions = completion::Replace(functions, "ROOT", PsQuote(root.Name()));
  script += functions;
  return script;
}

}  // namespace vrex::cli
