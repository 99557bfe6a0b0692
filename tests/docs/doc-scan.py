import re,sys,os
top=sys.argv[1]
src=open(top+'/tests/docs/rows.cpp').read()+open(top+'/tests/docs/rows_runs.cpp').read()+open(top+'/tests/docs/rows_tools.cpp').read()
docs={'kReadme':'README.md','kContract':'docs/host-contract.md','kField':'docs/field-guide.md','kPackaging':'docs/packaging.md','kDevelopment':'docs/development.md','kRecordings':'docs/recordings.md'}
rows=re.findall(r'\{"[^"]*",\s*(k[A-Z]\w+),\s*R"(\w*)\((.*?)\)\2"',src,re.S)
def text(path):
    t=open(top+'/'+path).read()
    # drop fenced code blocks and indented blocks
    out=[];fence=False
    for line in t.split('\n'):
        if line.startswith('```'): fence=not fence; out.append(''); continue
        if fence or line.startswith('    '): out.append(''); continue
        # the marker of an ordered list item ("1. its file") is no figure
        out.append(re.sub(r'^(\s*)\d+\. ',lambda m:m.group(1)+'#. ',line))
    t='\n'.join(out)
    t=re.sub(r'\s+',' ',t)
    # thousands separators stay, as in the text the test matches the rows against
    return t
# What is no figure: a date (a measurement's, which the measured rule asks for), the machine's
# name x86-64, a standard's name (ISO 8601), and the arguments of an example command (an inline code span that begins with an
# option or with a command: `--baud 9600`, `taskset -c 13,14`; a value alone, `-1`, is no argument).
not_figures=[r'\b20\d\d-\d\d-\d\d\b',r'\bx86-64\b',r'\bISO \d+\b',r'`(?:--?[A-Za-z]|taskset |build/|scripts/)[^`]*`']
total=0;left=[]
files=['README.md']+['docs/'+f for f in sorted(os.listdir(top+'/docs')) if f.endswith('.md') and f!='signals.md']
for f in files:
    t=text(f);cov=[0]*(len(t)+1)
    for d,_,p in rows:
        if docs.get(d)!=f: continue
        try: r=re.compile(p)
        except re.error: continue
        for m in r.finditer(t):
            for i in range(m.start(),m.end()): cov[i]=1
    skip=[0]*(len(t)+1)
    for p in not_figures:
        for m in re.finditer(p,t):
            for i in range(m.start(),m.end()): skip[i]=1
    for m in re.finditer(r'(?<![\w.#,])(?:\d{1,3}(?:,\d{3})+|\d+)(?:\.\d+)?(?![\w])',t):
        if skip[m.start()]: continue
        total+=1
        if not cov[m.start()]: left.append((f,t[max(0,m.start()-40):m.end()+20]))
print('numbers',total,'unmatched',len(left))
if len(sys.argv)>2:
    for l in left: print(l)
