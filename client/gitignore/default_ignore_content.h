/*
 * Compiles a gitignore-style text into the program, so the defaults need no file beside the
 * binary. The text follows the same syntax as a user's ignore file: lines starting with '#' are
 * skipped by the parser, a closing slash limits a line to directories, and the last matching line
 * wins, so a new "!" line has to follow the lines it overrides.
 */
#pragma once
// The built-in ignore text: read as the first, lowest-priority patterns of every run and printed
// by the show-default-vrexignore option.
#include <string_view>

namespace vrex::gitignore {

// The text starts right after the opening parenthesis, which keeps an empty first line out of the
// printed output. A line such as "build/" applies at any depth, while "docs/_build/" and "/site"
// have a slash before the end and match from the source directory only. The entries written as
// "#.vrexignore" and the like are comments, so they ignore nothing.
inline constexpr std::string_view DefaultIgnoreContent = R"(# VREX specific settings
vrex
.vrex.old
vrex.exe
.vrex.exe.old
vrex/
.git/
.cache/
.gnupg/
.ssh/
.vim/
.idea/
.DS_Store
#.vrexignore
#.vrex-pre-run.sh
#.vrex-post-run.sh

# Byte-compiled / optimized / DLL files
__pycache__/
*.py[cod]
*$py.class

# C extensions
*.so

# Distribution / packaging
.Python
build/
develop-eggs/
dist/
downloads/
eggs/
.eggs/
lib/
lib64/
parts/
sdist/
var/
wheels/
pip-wheel-metadata/
share/python-wheels/
*.egg-info/
.installed.cfg
*.egg
MANIFEST

# PyInstaller
#  Usually these files are written by a python script from a template
#  before PyInstaller builds the exe, so as to inject date/other infos into it.
*.manifest
*.spec

# Installer logs
pip-log.txt
pip-delete-this-directory.txt

# Unit test / coverage reports
htmlcov/
.tox/
.nox/
.coverage
.coverage.*
.cache
nosetests.xml
coverage.xml
*.cover
.hypothesis/
.pytest_cache/

# Translations
*.mo
*.pot

# Django stuff:
*.log
local_settings.py
db.sqlite3
db.sqlite3-journal

# Flask stuff:
instance/
.webassets-cache

# Scrapy stuff:
.scrapy

# Sphinx documentation
docs/_build/

# PyBuilder
target/

# Jupyter Notebook
.ipynb_checkpoints

# IPython
profile_default/
ipython_config.py

# pyenv
.python-version

# pipenv
#   According to pypa/pipenv#598, it is recommended to include Pipfile.lock in version control.
#   However, in case of collaboration, if having platform-specific dependencies or dependencies
#   having no cross-platform support, pipenv may install dependencies that don't work, or not
#   install all needed dependencies.
#Pipfile.lock

# celery beat schedule file
celerybeat-schedule

# SageMath parsed files
*.sage.py

# Environments
.env
.venv
env/
venv/
ENV/
env.bak/
venv.bak/

# Spyder project settings
.spyderproject
.spyproject

# Rope project settings
.ropeproject

# mkdocs documentation
/site

# mypy
.mypy_cache/
.dmypy.json
dmypy.json

# Pyre type checker
.pyre/
)";

}  // namespace vrex::gitignore
